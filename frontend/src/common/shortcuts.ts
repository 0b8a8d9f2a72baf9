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

// The keys a shortcut may be: keys that type no character and edit no text, so that no code a
// scanner types can carry one. A key of the numeric keypad is none, whatever its name: with
// NumLock off its 0, 9 and 3 send Insert, PageUp and PageDown.
const NAMED = new Set(["INSERT", "PAUSE", "PAGEUP", "PAGEDOWN"]);
export const KEYPAD_LOCATION = 3;

// Whether a key name (as pressed or as stored, in any case) may be a shortcut.
export function shortcut_key_name(key: string): boolean {
  const k = key.toUpperCase();
  return /^F([1-9]|1[0-9]|2[0-4])$/.test(k) || NAMED.has(k);
}

// Whether a press may be a shortcut: its key's name, pressed off the numeric keypad.
export function shortcut_press(e: { key: string; location?: number }): boolean {
  return e.location !== KEYPAD_LOCATION && shortcut_key_name(e.key);
}
