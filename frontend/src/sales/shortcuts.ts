// The keys of the counter's actions: the stored map read, and a pressed key matched to it.
import { DEFAULT_SHORTCUTS, shortcut_key_name, shortcut_press, type ShortcutAction } from "../common/shortcuts";

export type ShortcutMap = Partial<Record<ShortcutAction, string>>;

const ACTIONS = Object.keys(DEFAULT_SHORTCUTS) as ShortcutAction[];

// The settings' map, or the built-in one when the settings hold none. A stored key that may not
// be a shortcut (a letter, a digit, a modifier, Enter) counts as none: a scanner sends them.
export function shortcut_map(stored: unknown): ShortcutMap {
  if (stored === null || stored === undefined || typeof stored !== "object") return { ...DEFAULT_SHORTCUTS };
  const map: ShortcutMap = {};
  for (const a of ACTIONS) {
    const v = (stored as Record<string, unknown>)[a];
    if (typeof v === "string" && shortcut_key_name(v)) map[a] = v;
  }
  return map;
}

function upper(v: string | undefined): string | undefined {
  return v === undefined ? undefined : v.toUpperCase();
}

export interface Press {
  key: string;
  location?: number;
}

// The action a press starts, or null. Focusing the field falls back to its built-in key; the
// others answer only to the key stored for them. A key that may not be a shortcut, or one
// pressed on the numeric keypad, starts none whatever map it meets.
export function shortcut_action(e: Press, map: ShortcutMap): ShortcutAction | null {
  if (!shortcut_press(e)) return null;
  const k = e.key.toUpperCase();
  const focus = upper(map.focus_barcode);
  if ((focus !== undefined && shortcut_key_name(focus) ? focus : DEFAULT_SHORTCUTS.focus_barcode) === k) return "focus_barcode";
  for (const a of ["cancel_sale", "clear_basket", "open_customer_search", "complete_payment_cash", "complete_payment_card"] as const) {
    const v = upper(map[a]);
    if (v !== undefined && shortcut_key_name(v) && v === k) return a;
  }
  return null;
}
