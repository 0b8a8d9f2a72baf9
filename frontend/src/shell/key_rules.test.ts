import { describe, expect, it } from "vitest";
import { decide, typing_after, type FocusKind, type KeyAction, type KeyState } from "./key_rules";

// The states a key may meet.
const base: KeyState = { place: "counter", box: false, question: false, dialog: false, holding: false, typing: false };
const STATES: Record<string, KeyState> = {
  nothing: base,
  "a look-up": { ...base, holding: true },
  "a box": { ...base, box: true, holding: true },
  "a question": { ...base, question: true, holding: true },
  "the panel": { ...base, dialog: true },
  "the chooser": { ...base, dialog: true },
  "the quick menu": { ...base, dialog: true },
  "the scale panel": { ...base, dialog: true },
  "a look-up behind the chooser": { ...base, dialog: true, holding: true },
  "a payment": { ...base, holding: true },
  "a payment behind the panel": { ...base, dialog: true, holding: true },
  "a list screen": { ...base, place: "list" },
  "a list screen's dialog": { ...base, place: "list", dialog: true },
  "a list screen's box": { ...base, place: "list", box: true },
  "another screen": { ...base, place: "other" },
};

// The keys: `shortcut` where the screen has the key assigned; `typing` where a code is being typed.
interface Key {
  key: string;
  shortcut?: boolean;
  typing?: boolean;
  mods?: Partial<{ ctrlKey: boolean; altKey: boolean; metaKey: boolean; repeat: boolean; location: number }>;
}
// A letter or a digit is never a shortcut, even where a screen says it is assigned.
const KEYS: Record<string, Key> = {
  "a stored letter": { key: "Q", shortcut: true },
  "a stored letter inside a code": { key: "Q", shortcut: true, typing: true },
  "a digit assigned as a shortcut": { key: "8", shortcut: true },
  "a digit": { key: "8" },
  "a space inside a code": { key: " ", typing: true },
  "a lone space": { key: " " },
  "a modifier inside a code": { key: "Shift", shortcut: true, typing: true },
  "a character": { key: "x" },
  "a character inside a code": { key: "-", typing: true },
  "an assigned function key": { key: "F2", shortcut: true },
  "an assigned function key inside a code": { key: "F2", shortcut: true, typing: true },
  "an assigned Insert": { key: "Insert", shortcut: true },
  "an assigned Insert of the keypad": { key: "Insert", shortcut: true, mods: { location: 3 } },
  "Enter after characters": { key: "Enter", typing: true },
  "a lone Enter": { key: "Enter" },
  "a held Enter": { key: "Enter", mods: { repeat: true } },
  Escape: { key: "Escape", typing: true },
  "Backspace inside a code": { key: "Backspace", typing: true },
  "a lone Backspace": { key: "Backspace" },
  "Ctrl+A": { key: "a", mods: { ctrlKey: true } },
};

const char = (route: string): KeyAction => ({ act: "char", route } as KeyAction);
const end = (route: string): KeyAction => ({ act: "end", route } as KeyAction);
const shortcut: KeyAction = { act: "shortcut" };
const plain: KeyAction = { act: "plain" };
const typed: KeyAction = { act: "plain", ends: false };
const typedEnds: KeyAction = { act: "plain", ends: true };
const reset: KeyAction = { act: "reset" };
const spend: KeyAction = { act: "spend" };
const erase: KeyAction = { act: "erase" };

// [state, key, focus, what it does]
const TABLE: [string, string, FocusKind, KeyAction][] = [
  // The counter with nothing over it.
  ["nothing", "a stored letter", "field", char("field")],
  ["nothing", "a stored letter", "control", char("field")],
  ["nothing", "a stored letter", "entry", typed],
  ["nothing", "a stored letter inside a code", "field", char("field")],
  ["nothing", "a stored letter inside a code", "control", char("field")],
  ["nothing", "a stored letter inside a code", "entry", typedEnds],
  ["nothing", "a digit assigned as a shortcut", "field", char("field")],
  ["nothing", "a digit assigned as a shortcut", "control", char("field")],
  ["nothing", "a digit", "control", char("field")],
  ["nothing", "a digit", "entry", typed],
  ["nothing", "a space inside a code", "control", char("field")],
  ["nothing", "a space inside a code", "field", char("field")],
  ["nothing", "a lone space", "control", plain],
  ["nothing", "a modifier inside a code", "field", plain],
  ["nothing", "a character", "control", char("field")],
  ["nothing", "an assigned function key", "entry", shortcut],
  ["nothing", "an assigned function key", "control", shortcut],
  ["nothing", "an assigned Insert", "field", shortcut],
  ["nothing", "an assigned Insert of the keypad", "field", plain],
  ["nothing", "an assigned Insert of the keypad", "control", plain],
  ["nothing", "an assigned function key inside a code", "field", shortcut],
  ["nothing", "Enter after characters", "field", end("field")],
  ["nothing", "Enter after characters", "control", end("field")],
  ["nothing", "a lone Enter", "control", plain],
  ["nothing", "a lone Enter", "field", plain],
  ["nothing", "Escape", "control", reset],
  ["nothing", "Ctrl+A", "field", plain],
  // A look-up under way: the field's keys are the next code, an entry keeps its typing.
  ["a look-up", "a digit", "field", char("keep")],
  ["a look-up", "a digit", "control", char("keep")],
  ["a look-up", "a character", "entry", typed],
  ["a look-up", "Enter after characters", "field", end("keep")],
  // The field shows its old text while the code is kept: Backspace there corrects the code.
  ["a look-up", "Backspace inside a code", "field", erase],
  ["a look-up", "Backspace inside a code", "control", plain],
  ["a look-up", "Backspace inside a code", "entry", plain],
  ["a look-up", "a lone Backspace", "field", plain],
  ["a payment", "Backspace inside a code", "field", erase],
  ["nothing", "Backspace inside a code", "field", plain],
  ["the panel", "Backspace inside a code", "field", plain],
  ["a look-up", "a stored letter", "field", char("keep")],
  ["a look-up", "an assigned function key", "field", shortcut],
  // A message box: scans kept, a shortcut acts not, a person's Enter closes it, a held one not.
  ["a box", "a stored letter", "control", char("keep")],
  ["a box", "a stored letter inside a code", "control", char("keep")],
  ["a box", "a space inside a code", "control", char("keep")],
  ["a box", "a lone space", "control", plain],
  ["a box", "an assigned function key", "control", plain],
  ["a box", "Enter after characters", "control", end("keep")],
  ["a box", "a lone Enter", "control", plain],
  ["a box", "a held Enter", "control", spend],
  ["a box", "Escape", "control", reset],
  // A payment question keeps every key; only its buttons answer it.
  ["a question", "a stored letter", "control", char("keep")],
  ["a question", "a digit", "control", char("keep")],
  ["a question", "an assigned function key", "control", plain],
  ["a question", "Enter after characters", "control", end("keep")],
  ["a question", "a lone Enter", "control", plain],
  // Behind the panel the code goes into the barcode text; the panel's entries keep their typing.
  ["the panel", "a digit", "control", char("behind")],
  ["the panel", "a space inside a code", "control", char("behind")],
  ["the panel", "a stored letter", "control", char("behind")],
  ["the panel", "a stored letter", "entry", typed],
  ["the panel", "a stored letter inside a code", "control", char("behind")],
  ["the panel", "Enter after characters", "control", end("behind")],
  ["the panel", "a lone Enter", "control", plain],
  ["the panel", "a character", "entry", typed],
  // No shortcut acts while a dialog of the counter shows: each key is what it is with none
  // assigned (a code's character behind the dialog, typing in its entry, a plain key).
  ...(["the panel", "the chooser", "the quick menu", "the scale panel"] as const).flatMap((d): [string, string, FocusKind, KeyAction][] => [
    [d, "an assigned function key", "control", plain],
    [d, "an assigned function key", "entry", plain],
    [d, "an assigned function key inside a code", "control", plain],
    [d, "an assigned Insert", "control", plain],
    [d, "a stored letter", "control", char("behind")],
    [d, "a stored letter", "entry", typed],
    [d, "a digit", "control", char("behind")],
    [d, "a digit", "entry", typed],
    [d, "a lone space", "control", plain],
    [d, "a space inside a code", "control", char("behind")],
    [d, "a lone space", "entry", typed],
  ]),
  ["a look-up behind the chooser", "an assigned function key", "control", plain],
  ["a look-up behind the chooser", "a stored letter", "control", char("keep")],
  ["a look-up behind the chooser", "a digit", "entry", typed],
  // During a payment scans are kept, at the counter and behind its panel alike.
  ["a payment", "a digit", "field", char("keep")],
  ["a payment", "a digit", "control", char("keep")],
  ["a payment", "Enter after characters", "field", end("keep")],
  ["a payment behind the panel", "a digit", "control", char("keep")],
  ["a payment behind the panel", "a space inside a code", "control", char("keep")],
  ["a payment behind the panel", "Enter after characters", "control", end("keep")],
  ["a payment behind the panel", "a lone Enter", "control", plain],
  // Off the counter a code presses nothing: into the list's search, or nowhere.
  ["a list screen", "a digit", "control", char("search")],
  ["a list screen", "a stored letter", "control", char("search")],
  ["a list screen", "a digit", "entry", typed],
  ["a list screen", "Enter after characters", "control", end("search")],
  ["a list screen", "a lone Enter", "control", plain],
  ["a list screen", "a lone space", "control", plain],
  ["a list screen", "an assigned function key", "control", plain],
  ["a list screen's dialog", "a digit", "control", char("drop")],
  ["a list screen's dialog", "a digit", "entry", typed],
  ["a list screen's box", "a digit", "control", char("drop")],
  ["a list screen's box", "a space inside a code", "control", char("drop")],
  ["a list screen's box", "Enter after characters", "control", end("drop")],
  ["a list screen's box", "a lone Enter", "control", plain],
  ["a list screen's box", "a held Enter", "control", spend],
  ["another screen", "a character", "control", char("drop")],
  ["another screen", "Enter after characters", "control", end("drop")],
  ["another screen", "a character", "entry", typed],
  ["another screen", "a lone Enter", "control", plain],
];

// The shortcut field while it listens takes every key, whatever the state.
const LISTENER: [string, string][] = Object.keys(STATES).flatMap((s) => Object.keys(KEYS).map((k) => [s, k] as [string, string]));

function keyOf(k: Key) {
  return { key: k.key, ctrlKey: false, altKey: false, metaKey: false, repeat: false, ...k.mods };
}

describe("what a key is", () => {
  it.each(TABLE)("%s, %s, focus on %s", (state, key, focus, want) => {
    const k = KEYS[key];
    expect(decide({ ...STATES[state], typing: k.typing ?? false }, keyOf(k), focus, k.shortcut ?? false)).toEqual(want);
  });

  it.each(LISTENER)("%s, %s, on the shortcut field listening: for the field", (state, key) => {
    const k = KEYS[key];
    expect(decide({ ...STATES[state], typing: k.typing ?? false }, keyOf(k), "listener", k.shortcut ?? false)).toEqual(plain);
  });
});

describe("a code being typed", () => {
  // Keys in order, each decided from the state the one before left.
  function typing_through(keys: Key[], focus: FocusKind, state: KeyState = base): boolean[] {
    let s = state;
    return keys.map((k) => {
      const a = decide(s, keyOf(k), focus, k.shortcut ?? false);
      s = { ...s, typing: typing_after(s, a) };
      return s.typing;
    });
  }

  it("starts at a character on a control, holds through a modifier and a function key, ends at Enter; a stored letter starts the next", () => {
    expect(typing_through([{ key: "X" }, { key: "Shift" }, { key: "Q", shortcut: true }, { key: "F5" }, { key: "1" }, { key: "Enter" }, { key: "Q", shortcut: true }], "control")).toEqual([
      true,
      true,
      true,
      true,
      true,
      false,
      true,
    ]);
  });

  it("is not started by a key typed into an entry, nor by a lone space", () => {
    expect(typing_through([{ key: "B", shortcut: true }, { key: "ü" }, { key: " " }], "entry")).toEqual([false, false, false]);
    expect(typing_through([{ key: " " }], "control")).toEqual([false]);
  });

  it("ends at Escape and Tab", () => {
    for (const key of ["Escape", "Tab"]) expect(typing_through([{ key: "1" }, { key }], "field")).toEqual([true, false]);
  });
});
