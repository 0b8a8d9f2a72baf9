import { describe, expect, it } from "vitest";
import { DEFAULT_SHORTCUTS, shortcut_key_name, shortcut_press } from "../common/shortcuts";
import { shortcut_action, shortcut_map } from "./shortcuts";

const press = (key: string, location = 0) => ({ key, location });

describe("the counter's keys", () => {
  it("use the built-in map when the settings hold none", () => {
    const map = shortcut_map(null);
    expect(map).toEqual(DEFAULT_SHORTCUTS);
    expect(shortcut_action(press("F12"), map)).toBe("complete_payment_cash");
    expect(shortcut_action(press("f4"), map)).toBe("clear_basket");
    expect(shortcut_action(press("F1"), map)).toBe("focus_barcode");
    expect(shortcut_action(press("F5"), map)).toBeNull();
  });

  it("take a stored map; a missing action starts nothing, the focus key falls back to F1", () => {
    const map = shortcut_map({ complete_payment_cash: "F8", clear_basket: "PAGEDOWN", cancel_sale: "INSERT", complete_payment_card: "PAUSE" });
    expect(shortcut_action(press("F8"), map)).toBe("complete_payment_cash");
    expect(shortcut_action(press("PageDown"), map)).toBe("clear_basket");
    expect(shortcut_action(press("Insert"), map)).toBe("cancel_sale");
    expect(shortcut_action(press("Pause"), map)).toBe("complete_payment_card");
    expect(shortcut_action(press("F3"), map)).toBeNull();
    expect(shortcut_action(press("F12"), map)).toBeNull();
    expect(shortcut_action(press("F1"), map)).toBe("focus_barcode");
  });

  // Names as pressed and as stored, in any case.
  it.each(["F1", "F9", "F12", "F13", "F24", "f5", "Insert", "INSERT", "Pause", "PageUp", "PAGEUP", "PageDown", "pagedown"])("may be %j", (key) => {
    expect(shortcut_key_name(key)).toBe(true);
  });

  it.each([
    ...["A", "q", "Ş", "-", "*", "0", "8", " ", "Space", "Enter", "Tab", "Escape", "Delete", "Backspace", "Home", "End", "ArrowUp"],
    ...["Shift", "SHIFT", "Control", "AltGraph", "CapsLock", "NumLock", "Dead", "Unidentified", "Meta"],
    ...["F0", "F25", "F100", "FF1", "F1 ", "", "10", "SHIFTX", "Clear"],
  ])("may not be %j, which types or edits text or which a scanner sends", (key) => {
    expect(shortcut_key_name(key)).toBe(false);
  });

  it("take no key of the numeric keypad, whatever its name: NumLock off sends Insert, PageUp, PageDown for 0, 9, 3", () => {
    const map = shortcut_map({ cancel_sale: "INSERT", complete_payment_cash: "PAGEUP", clear_basket: "PAGEDOWN" });
    for (const key of ["Insert", "PageUp", "PageDown"]) {
      expect(shortcut_press(press(key, 3))).toBe(false);
      expect(shortcut_action(press(key, 3), map)).toBeNull();
      expect(shortcut_action(press(key), map)).not.toBeNull();
    }
  });

  it("treat a stored key of another kind as none: it starts nothing, and the focus key falls back to F1", () => {
    const stored = { cancel_sale: "SHIFT", complete_payment_cash: "8", complete_payment_card: "ENTER", open_customer_search: " ", clear_basket: "Q", focus_barcode: "M" };
    const map = shortcut_map(stored);
    expect(map).toEqual({});
    for (const key of ["Shift", "8", "Enter", " ", "Q", "q", "M", "m"]) expect(shortcut_action(press(key), map)).toBeNull();
    expect(shortcut_action(press("F1"), map)).toBe("focus_barcode");
    // A map made elsewhere with such a key matches nothing either.
    expect(shortcut_action(press("Q"), { clear_basket: "Q" })).toBeNull();
    expect(shortcut_action(press("F1"), { focus_barcode: "M" })).toBe("focus_barcode");
  });
});
