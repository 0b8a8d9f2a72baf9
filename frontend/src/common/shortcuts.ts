// The counter's six key actions and the keys they answer to out of the box; the settings'
// shortcut tab offers the same map.

export type ShortcutAction =
  | "cancel_sale"
  | "complete_payment_cash"
  | "complete_payment_card"
  | "open_customer_search"
  | "clear_basket"
  | "focus_barcode";

export const DEFAULT_SHORTCUTS: Readonly<Record<ShortcutAction, string>> = {
  cancel_sale: "F3",
  complete_payment_cash: "F12",
  complete_payment_card: "F11",
  open_customer_search: "F2",
  clear_basket: "F4",
  focus_barcode: "F1",
};

// Keys a barcode scanner sends inside or at the end of every code (the modifiers it holds for
// capitals, digits, spaces, the Enter or Tab that ends a code): bound to an action, each scan
// would run it. The shortcut tab does not take them and the counter ignores them when stored.
const SCANNER_KEYS = new Set([
  "ALT",
  "ALTGRAPH",
  "CAPSLOCK",
  "CONTROL",
  "FN",
  "FNLOCK",
  "HYPER",
  "META",
  "NUMLOCK",
  "SCROLLLOCK",
  "SHIFT",
  "SUPER",
  "SYMBOL",
  "SYMBOLLOCK",
  "DEAD",
  "UNIDENTIFIED",
  " ",
  "ENTER",
  "TAB",
]);

// Whether a key name (as pressed or as stored, in any case) is one no shortcut may use.
export function clashes_with_scanner(key: string): boolean {
  return /^[0-9]$/.test(key) || SCANNER_KEYS.has(key.toUpperCase());
}
