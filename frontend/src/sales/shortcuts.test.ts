import { describe, expect, it } from "vitest";
import { DEFAULT_SHORTCUTS } from "../common/shortcuts";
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
});
