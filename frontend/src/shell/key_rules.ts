// What a key is, decided from the page's state alone (no page behind it): a character of a code a
// scanner types, the Enter that ends a code, a shortcut of the screen, or a plain key for the
// focused control. A scanner is told from a person only by what it sends, never by timing.
//
// A code is being typed from a printable key taken as a code's until the next Enter, Escape, Tab
// or pointer press. Keys typed into an entry (other than the counter's barcode field) are that
// entry's typing: they start no code and end the one being typed.
import { shortcut_press } from "../common/shortcuts";

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  repeat?: boolean;
  // Where on the keyboard (3: the numeric keypad).
  location?: number;
}

// The counter registers its code handling; a list screen its search field; others nothing.
export type Place = "counter" | "list" | "other";

export interface KeyState {
  place: Place;
  // A message box shows.
  box: boolean;
  // A payment question shows.
  question: boolean;
  // A modal dialog or an overlay of the screen shows (the payment panel, the chooser, the quick
  // menu, the scale panel, a form).
  dialog: boolean;
  // The counter cannot enter a code now: a look-up is under way, a payment runs, codes are kept.
  holding: boolean;
  // A code is being typed, as the state stood before this key.
  typing: boolean;
}

// Where the focus is: the counter's barcode field; a control that takes no typing (a button, the
// page's body, a dialog's frame); an entry that takes typing; a control that listens for a key.
export type FocusKind = "field" | "control" | "entry" | "listener";

// Where a code's keys go: kept for later (the counter, while it cannot enter them); into the
// barcode field, which takes the focus; into the barcode text behind an overlay, the focus
// staying; into the list's search field; nowhere.
export type Route = "keep" | "field" | "behind" | "search" | "drop";

export type KeyAction =
  | { act: "char"; route: Route }
  | { act: "end"; route: Route }
  | { act: "shortcut" }
  // Nothing at all (a held Enter over a message box).
  | { act: "spend" }
  // Backspace in the barcode field while the code being typed is kept: its last character goes.
  | { act: "erase" }
  // Escape or Tab: for the focused control, and the end of any code begun.
  | { act: "reset" }
  // For the focused control; `ends` when it ends a code being typed (typed into an entry).
  | { act: "plain"; ends?: boolean };

// Keys a scanner sends inside or around every code besides its characters, Enter and Tab: they
// neither start nor end one.
const MODIFIERS = new Set([
  "Alt",
  "AltGraph",
  "CapsLock",
  "Control",
  "Fn",
  "FnLock",
  "Hyper",
  "Meta",
  "NumLock",
  "ScrollLock",
  "Shift",
  "Super",
  "Symbol",
  "SymbolLock",
  "Dead",
  "Unidentified",
]);

export function is_modifier(key: string): boolean {
  return MODIFIERS.has(key);
}

// A key that types one character (Space too), pressed without Ctrl, Alt or Meta.
export function printable(e: KeyLike): boolean {
  return !e.ctrlKey && !e.altKey && !e.metaKey && [...e.key].length === 1;
}

// Shortcuts act only while the counter shows with nothing over it: under a message box, a
// payment question or one of the counter's dialogs and panels a key is what it would be with no
// shortcut assigned.
function shortcuts_act(s: KeyState): boolean {
  return s.place === "counter" && !s.box && !s.question && !s.dialog;
}

export function route(s: KeyState): Route {
  if (s.place === "counter") {
    if (s.box || s.question || s.holding) return "keep";
    return s.dialog ? "behind" : "field";
  }
  // Off the counter a code presses nothing: it lands in the list's search, or nowhere.
  if (s.box || s.question || s.dialog) return "drop";
  return s.place === "list" ? "search" : "drop";
}

// `shortcut`: the key is assigned to one of the screen's actions. A key that types a character is
// never a shortcut, nor one of the numeric keypad.
export function decide(s: KeyState, e: KeyLike, focus: FocusKind, shortcut: boolean): KeyAction {
  if (focus === "listener") return { act: "plain" };
  if (e.key === "Enter") {
    if (s.typing) return { act: "end", route: route(s) };
    // A held Enter never presses a message's button: the repeats of the Enter that started the
    // work the message reports on would close it unread.
    if (e.repeat && s.box) return { act: "spend" };
    return { act: "plain" };
  }
  if (e.key === "Escape" || e.key === "Tab") return { act: "reset" };
  // The field shows its old text while the code being typed is kept: Backspace corrects the code.
  if (e.key === "Backspace" && s.typing && focus === "field" && route(s) === "keep" && !e.ctrlKey && !e.altKey && !e.metaKey) return { act: "erase" };
  if (printable(e)) {
    if (focus === "entry") return { act: "plain", ends: s.typing };
    if (s.typing) return { act: "char", route: route(s) };
    // A person's Space presses the focused control.
    if (e.key === " ") return { act: "plain" };
    return { act: "char", route: route(s) };
  }
  if (shortcut && shortcut_press(e) && shortcuts_act(s)) return { act: "shortcut" };
  return { act: "plain" };
}

// The state after the key: whether a code is being typed.
export function typing_after(s: KeyState, a: KeyAction): boolean {
  switch (a.act) {
    case "char":
      return true;
    case "end":
    case "reset":
      return false;
    case "plain":
      return a.ends ? false : s.typing;
    default:
      return s.typing;
  }
}
