// The counter's product list: the chip filter, the grid's column count and single-product
// updates that leave every other record (and so every other tile) as it was.
import type { Customer, Product } from "../common/records";

export type Filter = { kind: "all" } | { kind: "fav" } | { kind: "category"; id: string };

export function filter_products(products: readonly Product[], filter: Filter): Product[] {
  if (filter.kind === "all") return products as Product[];
  if (filter.kind === "fav") return products.filter((p) => p.is_favorite);
  return products.filter((p) => p.category_id === filter.id);
}

// Tiles are at least this wide; the grid keeps between two and six columns.
export const TILE_MIN_WIDTH = 160;

export function grid_columns(width: number): number {
  if (!(width > 0)) return 4;
  return Math.min(6, Math.max(2, Math.floor(width / TILE_MIN_WIDTH)));
}

// The tiles of row `row` when the list is laid out `columns` to a row.
export function row_items<T>(list: readonly T[], row: number, columns: number): T[] {
  return list.slice(row * columns, row * columns + columns);
}

export function positions_by_id(products: readonly Product[]): Map<string, number> {
  const m = new Map<string, number>();
  products.forEach((p, i) => m.set(p.id, i));
  return m;
}

// A copy of the list with one product's favourite flag changed; the other records stay the
// same objects. An id that is not in the list gives the list back unchanged.
export function with_favorite(products: Product[], positions: Map<string, number>, id: string, flag: boolean): Product[] {
  const i = positions.get(id);
  if (i === undefined || products[i]?.id !== id) return products;
  const next = products.slice();
  next[i] = { ...products[i], is_favorite: flag };
  return next;
}

function fold(text: string): string {
  return text.toLocaleLowerCase("tr-TR");
}

// Customers whose name or tax number contains the text (Turkish case folding); all of them
// for an empty text.
export function find_customers(customers: readonly Customer[], text: string): Customer[] {
  const q = fold(text.trim());
  if (q === "") return customers as Customer[];
  return customers.filter((c) => fold(c.name).includes(q) || (c.tax_id ?? "").toLocaleLowerCase("tr-TR").includes(q));
}
