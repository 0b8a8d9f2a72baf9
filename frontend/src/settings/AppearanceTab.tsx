import { type LucideIcon, Moon, Palette, Sparkles, Sun } from "lucide-react";
import { merge_classes as cn } from "../shell/merge_classes";
import { ACCENT_COLORS, useThemeStore } from "../shell/theme_store";
import { Card, CardHeading } from "./widgets";

function ThemeCard({
  active,
  onClick,
  icon: Icon,
  label,
  preview,
}: {
  active: boolean;
  onClick: () => void;
  icon: LucideIcon;
  label: string;
  preview: "light" | "dark";
}) {
  const bar = preview === "light" ? "bg-slate-200" : "bg-slate-700";
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={active}
      className={cn(
        "flex flex-col gap-4 rounded-3xl border-2 p-5 transition-transform",
        active ? "scale-105 border-primary" : "border-border",
      )}
    >
      <div className={cn("space-y-2 rounded-2xl p-4", preview === "light" ? "bg-white" : "bg-slate-900")}>
        <div className={cn("h-2 w-1/2 rounded", bar)} />
        <div className={cn("h-2 w-3/4 rounded", bar)} />
        <div className={cn("h-2 w-2/3 rounded", bar)} />
      </div>
      <span className="flex items-center justify-center gap-2 text-sm font-black uppercase">
        <Icon className="h-4 w-4" />
        {label}
      </span>
    </button>
  );
}

function AccentSwatch({ name, color, active, onClick }: { name: string; color: string; active: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={active}
      className={cn("flex flex-col items-center gap-2 rounded-2xl border-2 p-4", active ? "border-primary" : "border-transparent")}
    >
      <span className="h-12 w-12 rounded-full shadow-lg" style={{ backgroundColor: color }} />
      <span className="text-xs font-black uppercase">{name}</span>
    </button>
  );
}

// Works on the theme store only: it keeps the choice itself, so there is nothing to save here.
export default function AppearanceTab() {
  const { theme, accentColor, setTheme, setAccentColor } = useThemeStore();
  return (
    <Card className="space-y-10">
      <div className="space-y-6">
        <CardHeading icon={Palette} title="Tasarım Tercihleri" />
        <div className="grid grid-cols-2 gap-6">
          <ThemeCard active={theme === "light"} onClick={() => setTheme("light")} icon={Sun} label="Light (Aydınlık)" preview="light" />
          <ThemeCard active={theme === "dark"} onClick={() => setTheme("dark")} icon={Moon} label="Dark (Karanlık)" preview="dark" />
        </div>
      </div>
      <div className="space-y-6">
        <CardHeading
          icon={Sparkles}
          title="Kurumsal Markalama"
          right={<span className="rounded-lg bg-primary/10 px-3 py-1 text-xs font-black text-primary">Uygulama Aksan Rengi</span>}
        />
        <div className="grid grid-cols-2 gap-4 md:grid-cols-5">
          {ACCENT_COLORS.map((c) => (
            <AccentSwatch key={c.value} name={c.name} color={c.value} active={accentColor === c.value} onClick={() => setAccentColor(c.value)} />
          ))}
        </div>
      </div>
    </Card>
  );
}
