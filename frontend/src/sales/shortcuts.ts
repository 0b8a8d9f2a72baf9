// The keys of the counter's actions: the stored map read, and a pressed key matched to it.
import { clashes_with_scanner, DEFAULT_SHORTCUTS, type ShortcutAction } from "../common/shortcuts";

export type ShortcutMap = Partial<Record<ShortcutAction, string>>;

const ACTIONS = Object.keys(DEFAULT_SHORTCUTS) as ShortcutAction[];

// The settings' map, or the built-in one when the settings hold none. A stored key that a scanner
// sends (a modifier, a digit, Space, Enter, Tab) counts as none: it would act at every scan.
export function shortcut_map(stored: unknown): ShortcutMap {
  if (stored === null || stored === undefined || typeof stored !== "object") return { ...DEFAULT_SHORTCUTS };
  const map: ShortcutMap = {};
  for (const a of ACTIONS) {
    const v = (stored as Record<string, unknown>)[a];
    if (typeof v === "string" && !clashes_with_scanner(v)) map[a] = v;
  }
  return map;
}

function upper(v: string | undefined): string | undefined {
  return v === undefined ? undefined : v.toUpperCase();
}

// Whether the key is one of the six (an action missing from the map keeps its built-in key). A key
// a scanner sends is none, whatever map it meets.
export function is_shortcut_key(key: string, map: ShortcutMap): boolean {
  if (clashes_with_scanner(key)) return false;
  const k = key.toUpperCase();
  return ACTIONS.some((a) => upper(map[a] ?? DEFAULT_SHORTCUTS[a]) === k);
}

// The action a key starts. Focusing the field falls back to its built-in key; the others
// answer only to the key stored for them.
export function shortcut_action(key: string, map: ShortcutMap): ShortcutAction | null {
  if (clashes_with_scanner(key)) return null;
  const k = key.toUpperCase();
  if (upper(map.focus_barcode ?? DEFAULT_SHORTCUTS.focus_barcode) === k) return "focus_barcode";
  for (const a of ["cancel_sale", "clear_basket", "open_customer_search", "complete_payment_cash", "complete_payment_card"] as const) {
    if (map[a] !== undefined && upper(map[a]) === k) return a;
  }
  return null;
}
