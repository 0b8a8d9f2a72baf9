import { useCallback, useId, useMemo, useState } from "react";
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

// The choice of one product out of a catalogue of any size: the empty entry first, then the
// products in list order, drawn only where in view and narrowed by a search on the name.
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
  const listId = useId();
  const names = useLowerNames(products, search !== "");
  const entries = useMemo<readonly (Product | null)[]>(() => [null, ...products_named(products, names, search)], [products, names, search]);
  const chosen = useMemo(() => (value === "" ? undefined : products.find((p) => p.id === value)), [products, value]);

  const entryKey = useCallback((p: Product | null) => p?.id ?? "", []);
  const render = useCallback((p: Product | null) => (p ? optionText(p) : empty), [optionText, empty]);
  const attributes = useCallback(
    (p: Product | null): EntryAttributes => {
      const selected = (p?.id ?? "") === value;
      return {
        role: "option",
        "aria-selected": selected,
        className: "px-4 py-2 text-sm cursor-pointer truncate " + (selected ? "bg-primary text-white font-bold" : "hover:bg-secondary"),
        onClick: () => onChange(p?.id ?? ""),
      };
    },
    [value, onChange],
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
        className={inputClass}
        placeholder="Ürün ara..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div id={listId} className="h-48 mt-2 flex flex-col rounded-xl border border-border overflow-hidden">
        <VirtualList entries={entries} entryKey={entryKey} renderEntry={render} entryAttributes={attributes} estimateSize={36} label={label} role="listbox" />
      </div>
    </div>
  );
}
