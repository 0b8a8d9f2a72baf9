import { describe, expect, it } from "vitest";
import "./keyboard";

// The root's note of the last input, which the focus ring reads where a handler moves the focus.
describe("the last input the page was worked with", () => {
  const input = () => document.documentElement.dataset.input;
  const key = (k: string) => window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
  const press = () => window.dispatchEvent(new Event("pointerdown", { bubbles: true }));

  it("follows keys and pointer presses; a modifier alone is no key", () => {
    const steps: [() => void, string][] = [
      [() => key("Tab"), "key"],
      [press, "pointer"],
      [() => key("Shift"), "pointer"],
      [() => key("Control"), "pointer"],
      [() => key("Enter"), "key"],
      [() => key("Shift"), "key"],
      [press, "pointer"],
      [() => key("a"), "key"],
    ];
    for (const [step, after] of steps) {
      step();
      expect(input()).toBe(after);
    }
  });
});
