import { LayoutGrid, Star } from "lucide-react";
import { memo } from "react";
import { set_filter, useCounterStore } from "./counter_store";

const chip = (active: boolean) =>
  "px-4 py-2 rounded-xl text-xs font-black tracking-wider whitespace-nowrap transition-colors " +
  (active ? "bg-primary text-white shadow-lg shadow-primary/30" : "bg-secondary text-muted-foreground hover:text-foreground");

// "TÜMÜ", "FAVORİLER" and one chip per category. They wrap onto further rows rather than
// scroll, so every one shows whole.
export default memo(function CategoryChips() {
  const categories = useCounterStore((s) => s.categories);
  const filter = useCounterStore((s) => s.filter);
  return (
    <div className="shrink-0 flex flex-wrap gap-2" data-testid="category-chips">
      <button className={chip(filter.kind === "all")} onClick={() => set_filter({ kind: "all" })}>
        <LayoutGrid size={12} className="inline mr-1" />
        TÜMÜ
      </button>
      <button className={chip(filter.kind === "fav")} onClick={() => set_filter({ kind: "fav" })}>
        <Star size={12} className="inline mr-1" />
        FAVORİLER
      </button>
      {categories.map((c) => (
        <button key={c.id} className={chip(filter.kind === "category" && filter.id === c.id)} onClick={() => set_filter({ kind: "category", id: c.id })}>
          {c.name.toLocaleUpperCase("tr-TR")}
        </button>
      ))}
    </div>
  );
});
