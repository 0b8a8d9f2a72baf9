// The counter screen's own state: the loaded lists, the key map, the barcode text and which of
// its panels show. It starts afresh each time the counter opens; the basket and the payment
// live in the basket store, the scale in the scale store.
import { create } from "zustand";
import { show_error } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { load_products } from "../common/product_list";
import type { Customer, Product, ProductCategory } from "../common/records";
import { positions_by_id, with_favorite, type Filter } from "./catalogue";
import { shortcut_map, type ShortcutMap } from "./shortcuts";

export interface CounterState {
  products: Product[];
  categories: ProductCategory[];
  customers: Customer[];
  // None until the settings have answered: the keys stay inactive until then.
  shortcuts: ShortcutMap | null;
  filter: Filter;
  barcode: string;
  searching: boolean;
  showKeypad: boolean;
  showScalePanel: boolean;
  showQuickMenu: boolean;
  customerSearch: boolean;
  quickReceipt: boolean;
  // The codes the counter keeps while it cannot enter them (scan_keeper.ts): how many, whether
  // they wait behind one whose look-up failed, and the code being typed among them.
  kept: { count: number; stalled: boolean; typing: string };
}

const initial = (): CounterState => ({
  products: [],
  categories: [],
  customers: [],
  shortcuts: null,
  filter: { kind: "all" },
  barcode: "",
  searching: false,
  showKeypad: false,
  showScalePanel: false,
  showQuickMenu: false,
  customerSearch: false,
  quickReceipt: true,
  kept: { count: 0, stalled: false, typing: "" },
});

export const useCounterStore = create<CounterState>()(() => initial());

const set = useCounterStore.setState;
const get = useCounterStore.getState;

// Where each product sits in the loaded list; made at the first star, as the order never changes.
let positions: Map<string, number> | null = null;

// The counter opened: fresh state, and the four lists asked for together. When any of them
// fails nothing is stored (an empty grid, inactive keys).
export function open_counter(): void {
  set(initial(), true);
  positions = null;
  Promise.all([
    load_products(),
    invoke_command<ProductCategory[]>("get_categories"),
    invoke_command<Customer[]>("get_customers"),
    invoke_command<Record<string, unknown>>("get_app_settings"),
  ])
    .then(([products, categories, customers, settings]) => {
      positions = null;
      set({ products, categories, customers, shortcuts: shortcut_map(settings?.shortcuts) });
    })
    .catch((err) => console.error("Satış ekranı verileri alınamadı:", err));
}

export function set_barcode(text: string | ((text: string) => string)): void {
  set({ barcode: typeof text === "function" ? text(get().barcode) : text });
}

export function set_filter(filter: Filter): void {
  set({ filter });
}

export function toggle(flag: "showKeypad" | "showQuickMenu" | "quickReceipt"): void {
  set({ [flag]: !get()[flag] });
}

export function show(flag: "showScalePanel" | "showQuickMenu" | "customerSearch", open: boolean): void {
  set({ [flag]: open });
}

// The chooser shows the balances as they are now, a sale on account made since included.
export function reload_customers(): void {
  invoke_command<Customer[]>("get_customers")
    .then((customers) => set({ customers }))
    .catch((err) => console.error("Müşteriler alınamadı:", err));
}

export async function toggle_favorite(p: Product): Promise<void> {
  try {
    await invoke_command("toggle_favorite", { id: p.id, isFavorite: !p.is_favorite });
    const list = get().products;
    set({ products: with_favorite(list, (positions ??= positions_by_id(list)), p.id, !p.is_favorite) });
  } catch (err) {
    void show_error("Hata", error_text(err));
  }
}
