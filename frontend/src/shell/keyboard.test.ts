import { afterEach, describe, expect, it } from "vitest";
import { code_being_typed, code_route, code_went, register_code_screen } from "./keyboard";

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

// The code being typed keeps the place of its first character; when the place changes mid-code
// the screen is told to move the characters typed so far, once, and the rest follows them.
describe("a code whose place changes while it is typed", () => {
  // Unregistered after each case, also one that failed, so the next starts with no screen.
  const registered: (() => void)[] = [];
  afterEach(() => registered.splice(0).forEach((stop) => stop()));

  function counter() {
    const log: string[] = [];
    let held = false;
    const stop = register_code_screen({
      place: "counter",
      holding: () => held,
      char: (e, route) => (log.push(`${route}:${e.key}`), true),
      end: (_e, route, text) => (log.push(`${route}:end ${text}`), true),
      move: (text, from, to) => log.push(`move ${text} ${from}→${to}`),
    });
    registered.push(stop);
    return { log, hold: (on: boolean) => (held = on) };
  }
  const key = (k: string) => window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  const type = (text: string) => [...text].forEach(key);

  it("moves the head into the hold that began mid-code (a box opened), and the code ends there whole", () => {
    const c = counter();
    type("86");
    expect(code_being_typed()).toBe("86");
    c.hold(true);
    type("90");
    key("Enter");
    expect(c.log).toEqual(["field:8", "field:6", "move 86 field→keep", "keep:9", "keep:0", "keep:end 8690"]);
    expect(code_being_typed()).toBe("");
  });

  it("gives the code back whole when the hold ends mid-code (a box closed), and the next one starts afresh", () => {
    const c = counter();
    c.hold(true);
    type("12");
    c.hold(false);
    type("3");
    key("Enter");
    type("4");
    key("Escape");
    expect(c.log).toEqual(["keep:1", "keep:2", "move 12 keep→field", "field:3", "field:end 123", "field:4"]);
    expect(code_being_typed()).toBe("");
  });

  it("moves a code the screen moved itself (its hold ended between keys) only when its place changes again", () => {
    const c = counter();
    c.hold(true);
    type("55");
    c.hold(false);
    code_went("field");
    expect([code_route(), code_being_typed()]).toEqual(["field", "55"]);
    type("6");
    c.hold(true);
    type("7");
    key("Enter");
    expect(c.log).toEqual(["keep:5", "keep:5", "field:6", "move 556 field→keep", "keep:7", "keep:end 5567"]);
  });
});
