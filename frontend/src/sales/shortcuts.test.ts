import { describe, expect, it } from "vitest";
import { clashes_with_scanner, DEFAULT_SHORTCUTS } from "../common/shortcuts";
import { is_shortcut_key, shortcut_action, shortcut_map } from "./shortcuts";

describe("the counter's keys", () => {
  it("use the built-in map when the settings hold none", () => {
    const map = shortcut_map(null);
    expect(map).toEqual(DEFAULT_SHORTCUTS);
    expect(shortcut_action("F12", map)).toBe("complete_payment_cash");
    expect(shortcut_action("f4", map)).toBe("clear_basket");
    expect(shortcut_action("F1", map)).toBe("focus_barcode");
    expect(shortcut_action("F5", map)).toBeNull();
  });

  it("take a stored map; missing actions still block their built-in key but start nothing", () => {
    const map = shortcut_map({ complete_payment_cash: "F8" });
    expect(shortcut_action("F8", map)).toBe("complete_payment_cash");
    expect(is_shortcut_key("F3", map)).toBe(true);
    expect(shortcut_action("F3", map)).toBeNull();
    expect(is_shortcut_key("F12", map)).toBe(false);
    expect(shortcut_action("F1", map)).toBe("focus_barcode");
  });

  // Pressed names and stored ones, in any case.
  it.each([
    ...["Alt", "AltGraph", "CapsLock", "Control", "Fn", "FnLock", "Hyper", "Meta", "NumLock", "ScrollLock", "Shift", "Super", "Symbol", "SymbolLock", "Dead", "Unidentified"],
    ...["SHIFT", "shift", "ALTGRAPH", "DEAD"],
    ...["0", "5", "9", " ", "Enter", "ENTER", "Tab", "TAB"],
  ])("refuse %j, which a scanner sends", (key) => {
    expect(clashes_with_scanner(key)).toBe(true);
  });

  it.each(["F1", "F12", "A", "q", "Ş", "Escape", "ESCAPE", "Delete", "Backspace", "Insert", "-", "*", "10", "ArrowUp", "Home", "", "SHIFTX", "Space"])(
    "let %j through",
    (key) => {
      expect(clashes_with_scanner(key)).toBe(false);
    },
  );

  it("treat a stored key a scanner sends as none: it starts nothing, and only the focus key falls back", () => {
    const stored = { cancel_sale: "SHIFT", complete_payment_cash: "8", complete_payment_card: "ENTER", open_customer_search: " ", clear_basket: "B", focus_barcode: "TAB" };
    const map = shortcut_map(stored);
    expect(map).toEqual({ clear_basket: "B" });
    for (const key of ["Shift", "8", "Enter", " ", "Tab"]) {
      expect(shortcut_action(key, map)).toBeNull();
      expect(is_shortcut_key(key, map)).toBe(false);
    }
    expect(shortcut_action("b", map)).toBe("clear_basket");
    expect(shortcut_action("F1", map)).toBe("focus_barcode");
    // The built-in keys of the others are kept from the browser, as for a missing action.
    expect(is_shortcut_key("F12", map)).toBe(true);
    expect(shortcut_action("F12", map)).toBeNull();
    // A map made elsewhere with such a key matches nothing either.
    expect(shortcut_action("8", { complete_payment_cash: "8" })).toBeNull();
    expect(is_shortcut_key("Shift", { cancel_sale: "SHIFT" })).toBe(false);
  });
});
