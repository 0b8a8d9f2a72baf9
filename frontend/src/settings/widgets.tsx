import { Eye, EyeOff, type LucideIcon, ToggleLeft, ToggleRight } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { useNumberText } from "../common/NumberInput";
import { merge_classes as cn } from "../shell/merge_classes";

// Field widgets that only the settings screen uses.

export interface SettingsFieldProps {
  label: string;
  value: unknown;
  onChange: (text: string) => void;
  placeholder?: string;
  type?: "text" | "number" | "password";
  // For a number field: what the caller stores for a text, so the field keeps what was typed
  // while it reads as the held value (see useNumberText).
  parse?: (text: string) => unknown;
  icon?: LucideIcon;
  wide?: boolean;
}

const no_number = () => null;

// A label over a full-width input; it always hands back text, the caller converts numbers.
// A password field is masked and has a reveal button.
export function SettingsField({ label, value, onChange, placeholder, type = "text", parse, icon: Icon, wide }: SettingsFieldProps) {
  const id = useId();
  const [revealed, setRevealed] = useState(false);
  const [typed, setTyped] = useNumberText(parse ? value : null, parse ?? no_number);
  const shown = parse ? typed : value === null || value === undefined ? "" : String(value);
  const inputType = type === "password" && revealed ? "text" : type;
  return (
    <div className={cn("space-y-2", wide && "md:col-span-2")}>
      <label htmlFor={id} className="block text-xs font-bold uppercase tracking-wider text-muted-foreground">
        {label}
      </label>
      <div className="relative">
        {Icon && <Icon className="pointer-events-none absolute left-4 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />}
        <input
          id={id}
          type={inputType}
          value={shown}
          placeholder={placeholder}
          onChange={(e) => {
            if (parse) setTyped(e.target.value);
            onChange(e.target.value);
          }}
          className={cn(
            "w-full rounded-xl border border-border bg-background px-4 py-3 text-sm font-medium outline-none focus:border-primary",
            Icon && "pl-11",
            type === "password" && "pr-11",
          )}
        />
        {type === "password" && (
          <button
            type="button"
            onClick={() => setRevealed((r) => !r)}
            aria-label={revealed ? "Gizle" : "Göster"}
            className="absolute right-3 top-1/2 -translate-y-1/2 rounded-lg p-1 text-muted-foreground hover:text-foreground"
          >
            {revealed ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
          </button>
        )}
      </div>
    </div>
  );
}

export function ActiveToggle({ value, onChange, label }: { value: boolean; onChange: (next: boolean) => void; label?: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={value}
      aria-label={label}
      onClick={() => onChange(!value)}
      className={cn(
        "flex items-center gap-2 rounded-xl px-3 py-2 text-xs font-black tracking-wider",
        value ? "bg-emerald-500/10 text-emerald-600" : "bg-secondary text-muted-foreground",
      )}
    >
      {value ? <ToggleRight className="h-6 w-6" /> : <ToggleLeft className="h-6 w-6" />}
      {value ? "AKTİF" : "PASİF"}
    </button>
  );
}

export function ToolCard({
  icon: Icon,
  title,
  description,
  variant,
  onClick,
}: {
  icon: LucideIcon;
  title: string;
  description: string;
  variant: "primary" | "secondary" | "red";
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={cn(
        "flex flex-col items-start gap-3 rounded-2xl p-5 text-left transition-transform hover:scale-[1.02]",
        variant === "primary" && "bg-primary text-primary-foreground",
        variant === "secondary" && "bg-secondary text-foreground",
        variant === "red" && "bg-red-500/10 text-red-600",
      )}
    >
      <Icon className="h-6 w-6" />
      <span className="text-sm font-black">{title}</span>
      <span className="text-[10px] font-bold uppercase tracking-wider opacity-70">{description}</span>
    </button>
  );
}

// A tab's save button; disabled while the screen may not save (see the screen's load guard).
export function SaveButton({
  onClick,
  disabled,
  icon: Icon,
  children,
}: {
  onClick: () => void;
  disabled: boolean;
  icon?: LucideIcon;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="flex w-full items-center justify-center gap-2 rounded-2xl bg-primary px-6 py-4 text-sm font-black tracking-wider text-primary-foreground shadow-lg disabled:cursor-not-allowed disabled:opacity-50"
    >
      {Icon && <Icon className="h-5 w-5" />}
      {children}
    </button>
  );
}

export function Card({ children, className }: { children: ReactNode; className?: string }) {
  return <section className={cn("glass space-y-6 p-8", className)}>{children}</section>;
}

export function CardHeading({ icon: Icon, title, right }: { icon: LucideIcon; title: string; right?: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <h3 className="flex items-center gap-3 text-lg font-black">
        <Icon className="h-5 w-5 text-primary" />
        {title}
      </h3>
      {right}
    </div>
  );
}
