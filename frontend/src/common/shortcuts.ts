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
