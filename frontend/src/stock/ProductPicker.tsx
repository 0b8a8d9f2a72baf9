import { useCallback, useId, useMemo, useState, type KeyboardEvent } from "react";
import type { Product } from "../common/records";
import { inputClass, labelClass } from "../common/Modal";
import { VirtualList, type EntryAttributes } from "../common/VirtualList";

// The products whose name in lower case holds the text in lower case; all of them for none.
export function products_named(products: readonly Product[], names: readonly string[], text: string): readonly Product[] {
  const q = text.toLowerCase();
  if (q === "") return products;
  return products.filter((_, i) => names[i].includes(q));
}

// The names in lower case, made at the first search rather than at every opening.
export function useLowerNames(products: readonly Product[], searching: boolean): readonly string[] {
  return useMemo(() => (searching ? products.map((p) => p.name.toLowerCase()) : []), [products, searching]);
}

const entryKey = (p: Product | null) => p?.id ?? "";

// The entry the arrow keys start from: the first product found while searching, else the
// current choice (the empty entry, first, when none is chosen).
function resting_index(entries: readonly (Product | null)[], value: string, searching: boolean): number {
  if (searching) return entries.length > 1 ? 1 : -1;
  return entries.findIndex((p) => entryKey(p) === value);
}

// The choice of one product out of a catalogue of any size: the empty entry first, then the
// products in list order, drawn only where in view and narrowed by a search on the name. The
// search field is the keyboard's way in, as an ARIA combobox: the arrow keys move the active
// option, Enter chooses it (and never sends the dialog's form), and the chosen one is selected.
export function ProductPicker({
  label,
  empty,
  products,
  value,
  onChange,
  optionText,
  required = false,
}: {
  label: string;
  // The text of the entry that chooses no product.
  empty: string;
  products: readonly Product[];
  value: string;
  onChange: (id: string) => void;
  optionText: (p: Product) => string;
  required?: boolean;
}) {
  const [search, setSearch] = useState("");
  // The active option by its key; null until a key or a click moves it.
  const [activeKey, setActiveKey] = useState<string | null>(null);
  const listId = useId();
  const names = useLowerNames(products, search !== "");
  const entries = useMemo<readonly (Product | null)[]>(() => [null, ...products_named(products, names, search)], [products, names, search]);
  const chosen = useMemo(() => (value === "" ? undefined : products.find((p) => p.id === value)), [products, value]);
  const active = useMemo(() => {
    const moved = activeKey === null ? -1 : entries.findIndex((p) => entryKey(p) === activeKey);
    return moved >= 0 ? moved : resting_index(entries, value, search !== "");
  }, [entries, activeKey, value, search]);
  const optionId = useCallback((index: number) => `${listId}-${index}`, [listId]);

  const choose = useCallback(
    (p: Product | null) => {
      setActiveKey(entryKey(p));
      onChange(entryKey(p));
    },
    [onChange],
  );

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    const last = entries.length - 1;
    let next: number;
    if (e.key === "ArrowDown") next = active < 0 ? 0 : Math.min(active + 1, last);
    else if (e.key === "ArrowUp") next = active < 0 ? last : Math.max(active - 1, 0);
    else if (e.key === "Enter") {
      // In a form, Enter in a field would send it: here it only chooses.
      e.preventDefault();
      if (active >= 0) choose(entries[active]);
      return;
    } else return;
    e.preventDefault();
    setActiveKey(entryKey(entries[next]));
  };

  const render = useCallback((p: Product | null) => (p ? optionText(p) : empty), [optionText, empty]);
  const attributes = useCallback(
    (p: Product | null, index: number): EntryAttributes => {
      const selected = entryKey(p) === value;
      const look = selected ? "bg-primary text-white font-bold" : index === active ? "bg-secondary" : "hover:bg-secondary";
      return {
        id: optionId(index),
        role: "option",
        "aria-selected": selected,
        className: "px-4 py-2 text-sm cursor-pointer truncate " + look + (index === active ? " ring-2 ring-inset ring-primary/60" : ""),
        onClick: () => choose(p),
      };
    },
    [value, active, optionId, choose],
  );

  return (
    <div className="block">
      <span className={labelClass}>{label}</span>
      <div className="relative">
        <div className="px-4 py-2 mb-2 rounded-xl bg-secondary text-sm font-bold truncate" data-testid="product-choice">
          {chosen ? optionText(chosen) : empty}
        </div>
        {/* Keeps the form from being sent without a product, as a required choice does. */}
        {required && <input tabIndex={-1} aria-hidden="true" required value={chosen ? value : ""} onChange={() => undefined} className="absolute inset-x-0 top-0 h-full opacity-0 pointer-events-none" />}
      </div>
      <input
        role="combobox"
        aria-label={label}
        aria-controls={listId}
        aria-expanded="true"
        aria-autocomplete="list"
        aria-activedescendant={active >= 0 ? optionId(active) : undefined}
        className={inputClass}
        placeholder="Ürün ara..."
        value={search}
        onChange={(e) => {
          setSearch(e.target.value);
          setActiveKey(null);
        }}
        onKeyDown={onKeyDown}
      />
      <div className="h-48 mt-2 flex flex-col rounded-xl border border-border overflow-hidden">
        <VirtualList
          id={listId}
          entries={entries}
          entryKey={entryKey}
          renderEntry={render}
          entryAttributes={attributes}
          estimateSize={36}
          label={label}
          role="listbox"
          activeIndex={active}
        />
      </div>
    </div>
  );
}
