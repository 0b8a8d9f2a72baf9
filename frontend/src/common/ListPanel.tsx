import { Search } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { useCodeSearch } from "../shell/keyboard";

// The card a list screen's table stands in, its search bar on top. Sized by the screen: by
// default it takes the height left below the screen's header, never less than a few rows.
export function ListPanel({ size = "grow basis-0 min-h-[28rem]", children }: { size?: string; children: ReactNode }) {
  return <section className={size + " rounded-3xl bg-card border border-border overflow-hidden flex flex-col"}>{children}</section>;
}

// A search field with its magnifier inside the start of the field. `className` places the box; the
// magnifier sits `inset` from the box's left edge (further in where the box has padding). With
// `takesCodes`, a code scanned on the screen's controls lands in it (shell/keyboard.ts).
export function SearchField({
  value,
  onChange,
  placeholder,
  className = "relative flex-1",
  inset = "left-4",
  takesCodes = false,
}: {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  className?: string;
  inset?: "left-4" | "left-8";
  takesCodes?: boolean;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useCodeSearch(ref, onChange, takesCodes);
  return (
    <div className={className}>
      <Search size={18} className={"absolute " + inset + " top-1/2 -translate-y-1/2 text-muted-foreground"} />
      <input ref={ref} className="w-full pl-12 pr-4 py-3 rounded-2xl bg-secondary outline-none" placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

// The search bar of a list that has nothing beside its search field.
export function SearchBar(props: { value: string; onChange: (text: string) => void; placeholder: string; takesCodes?: boolean }) {
  return <SearchField {...props} className="p-4 border-b border-border relative" inset="left-8" />;
}

// The text a list shows in place of its rows.
export function EmptyText({ children }: { children: ReactNode }) {
  return <div className="text-center py-10 text-muted-foreground">{children}</div>;
}
