import { invoke_command } from "../shell/ipc";
import type { Product } from "./records";

// The catalogue in the form that names the keys once and gives each product as the array of its
// values: about a third of the text of the plain list, so a catalogue of 100,000 products is
// sent and parsed that much sooner. The records made from it are the plain list's.
export interface ProductRows {
  keys: string[];
  rows: unknown[][];
}

const KEYS = [
  "id",
  "branch_id",
  "barcode",
  "name",
  "category_id",
  "unit",
  "purchase_price",
  "sale_price",
  "tax_rate",
  "stock_quantity",
  "min_stock_level",
  "is_favorite",
  "is_active",
  "synced",
  "updated_at",
  "tare_weight",
];

// One object literal per row: every record gets the same shape at once.
const product_of = (r: unknown[]) =>
  ({
    id: r[0],
    branch_id: r[1],
    barcode: r[2],
    name: r[3],
    category_id: r[4],
    unit: r[5],
    purchase_price: r[6],
    sale_price: r[7],
    tax_rate: r[8],
    stock_quantity: r[9],
    min_stock_level: r[10],
    is_favorite: r[11],
    is_active: r[12],
    synced: r[13],
    updated_at: r[14],
    tare_weight: r[15],
  }) as Product;

export function products_of({ keys, rows }: ProductRows): Product[] {
  if (keys.length === KEYS.length && keys.every((k, i) => k === KEYS[i])) return rows.map(product_of);
  // Keys of another order or number: named one by one.
  return rows.map((r) => {
    const p: Record<string, unknown> = {};
    keys.forEach((k, i) => (p[k] = r[i]));
    return p as unknown as Product;
  });
}

// The catalogue as the plain list's records (a side that answers the plain
// list is taken at its word).
export async function load_products(): Promise<Product[]> {
  const answer = await invoke_command<ProductRows | Product[]>("get_products", { form: "rows" });
  return Array.isArray(answer) ? answer : products_of(answer);
}
