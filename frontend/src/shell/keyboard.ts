// The page's keyboard: one capture listener for each of keydown, keypress, keyup and a pointer
// press, registered as the page's first module loads (after index.html's own guard of the web
// view's function keys, which only cancels their default), decides for every key what it is
// (see key_rules.ts) and hands the codes a scanner types to the screen that shows.
//
// It owns the code being typed, from its first character to its end, with the place its
// characters went: when that place changes mid-code (a box opens, a hold ends), the screen
// moves the characters typed so far there, so a code is never cut in two. The counter
// registers its code handling (kept codes, the barcode field, the payment panel) and its
// shortcuts; a list screen its search field; any other screen nothing, where a code presses
// nothing. Dialogs keep their own Escape and Tab, the payment question its Tab, and the shortcut
// field every key while it listens.
//
// A key whose keydown moved the focus (a pick, a dialog closed or opened) does nothing where the
// focus landed: its keypress, and the keyup of Space, are cancelled there.
//
// Nothing here queries the document per key: the state is read from what registered itself.
import { useEffect, type RefObject } from "react";
import { dialog_shows, page_question_shows } from "../common/use_modal_dialog";
import { message_shows } from "./dialogs";
import { decide, is_modifier, typing_after, type FocusKind, type KeyAction, type KeyState, type Route } from "./key_rules";

// What a screen that takes codes registers.
export interface CodeScreen {
  place: "counter" | "list";
  // Whether the counter cannot enter a code now, and whether an overlay of its own shows.
  holding?: () => boolean;
  overlay?: () => boolean;
  is_field?: (el: Element | null) => boolean;
  is_shortcut?: (e: KeyboardEvent) => boolean;
  shortcut?: (e: KeyboardEvent) => void;
  // A character of a code and the Enter that ends one; each answers whether it spent the key
  // (else the focused control gets it).
  char: (e: KeyboardEvent, route: Route) => boolean;
  // `text`: the code the Enter ends, whole.
  end: (e: KeyboardEvent, route: Route, text: string) => boolean;
  // Escape, Tab or a pointer press: the code being typed ends (`e` null for the pointer).
  reset?: (e: KeyboardEvent | null) => void;
  // The code being typed goes on elsewhere: its characters so far, `text`, move from where they
  // went to where the next key goes (code_route() answers `to` already).
  move?: (text: string, from: Route, to: Route) => void;
  // Backspace took the last character of the kept code being typed.
  erase?: () => void;
}

const screens: CodeScreen[] = [];

// The code being typed: its characters so far and where they went.
let code: { text: string; route: Route } | null = null;

// Registers the screen while it shows; answers the undo.
export function register_code_screen(s: CodeScreen): () => void {
  screens.push(s);
  code = null;
  return () => {
    const i = screens.indexOf(s);
    if (i >= 0) screens.splice(i, 1);
    code = null;
  };
}

// The code being typed, if any, and where its characters went: the screen's one record of it.
export function code_being_typed(): string {
  return code?.text ?? "";
}

export function code_route(): Route | null {
  return code?.route ?? null;
}

// The screen moved the characters of the code being typed itself (a hold ended between its keys).
export function code_went(to: Route): void {
  if (code !== null) code.route = to;
}

function showing(): CodeScreen | undefined {
  return screens[screens.length - 1];
}

const NO_TYPING = new Set(["button", "checkbox", "color", "file", "image", "radio", "range", "reset", "submit"]);

// Whether the element takes typing.
export function is_entry(el: EventTarget | null): boolean {
  if (el instanceof HTMLInputElement) return !NO_TYPING.has(el.type);
  return el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement || (el instanceof HTMLElement && el.isContentEditable);
}

// A control that takes every key itself (the shortcut field while it waits for the key to store).
function listens(el: Element | null): boolean {
  return el instanceof HTMLElement && el.dataset.keyListener !== undefined;
}

function focus_kind(el: Element | null, s: CodeScreen | undefined): FocusKind {
  if (listens(el)) return "listener";
  if (s?.is_field?.(el)) return "field";
  return is_entry(el) ? "entry" : "control";
}

export function key_state(): KeyState {
  const s = showing();
  return {
    place: s?.place ?? "other",
    box: message_shows(),
    question: page_question_shows(),
    dialog: dialog_shows() || (s?.overlay?.() ?? false),
    holding: s?.holding?.() ?? false,
    typing: code !== null,
  };
}

function spend(e: Event): void {
  e.preventDefault();
  e.stopImmediatePropagation();
}

// The focus as each key's keydown arrived, for its keypress and keyup.
let down_focus: Element | null | undefined;
const space_focus = new Map<string, Element | null>();
// Keys whose keydown was spent: their keyup is spent too (a Space's keyup would press a button).
const spent_keys = new Set<string>();

function run(a: KeyAction, e: KeyboardEvent, s: CodeScreen | undefined, text: string): boolean {
  switch (a.act) {
    case "spend":
      return true;
    case "erase":
      s?.erase?.();
      return true;
    case "shortcut":
      s?.shortcut?.(e);
      return true;
    case "char":
      return a.route === "drop" || (s?.char(e, a.route) ?? true);
    case "end":
      return a.route === "drop" || (s?.end(e, a.route, text) ?? true);
    case "reset":
      s?.reset?.(e);
      return false;
    case "plain":
      return false;
  }
}

// How the page was last worked, on the root element ("key" or "pointer"): the focus ring follows
// it where the focus moves by script after a key (a dialog's Tab, a question's first button).
// WebKit shows `:focus-visible` there only when the page was never clicked; Chromium always.
function note_input(kind: "key" | "pointer"): void {
  const root = document.documentElement;
  if (root.dataset.input !== kind) root.dataset.input = kind;
}

function on_keydown(e: KeyboardEvent): void {
  if (!is_modifier(e.key)) note_input("key");
  const focus = document.activeElement;
  down_focus = focus;
  if (e.key === " ") space_focus.set(e.code, focus);
  if (e.isComposing) return;
  const s = showing();
  const state = key_state();
  const shortcut = s?.is_shortcut?.(e) ?? false;
  const a = decide(state, e, focus_kind(focus, s), shortcut);
  if ((a.act === "char" || a.act === "end") && code !== null && code.route !== a.route) {
    const from = code.route;
    code.route = a.route;
    s?.move?.(code.text, from, a.route);
  }
  const text = code?.text ?? "";
  if (!typing_after(state, a)) code = null;
  else if (a.act === "char") {
    code ??= { text: "", route: a.route };
    code.text += e.key;
  } else if (a.act === "erase" && code !== null) code.text = code.text.slice(0, -1);
  if (run(a, e, s, text)) {
    spend(e);
    spent_keys.add(e.code || e.key);
  }
}

function on_keypress(e: KeyboardEvent): void {
  if (down_focus !== undefined && document.activeElement !== down_focus) spend(e);
  down_focus = undefined;
}

function on_keyup(e: KeyboardEvent): void {
  const code = e.code || e.key;
  if (spent_keys.delete(code)) return spend(e);
  if (e.key !== " ") return;
  const was = space_focus.get(e.code);
  space_focus.delete(e.code);
  if (was !== undefined && document.activeElement !== was) spend(e);
}

function on_pointerdown(): void {
  note_input("pointer");
  code = null;
  showing()?.reset?.(null);
}

let started = false;

// Starts the keyboard. It starts as this module loads, which the page's entry does first, so its
// listeners come before every key listener of the page's modules; only index.html's guard of
// the web view's function keys, which cancels their default and nothing else, comes earlier.
export function start_keyboard(): void {
  if (started || typeof window === "undefined") return;
  started = true;
  window.addEventListener("keydown", on_keydown, true);
  window.addEventListener("keypress", on_keypress, true);
  window.addEventListener("keyup", on_keyup, true);
  window.addEventListener("pointerdown", on_pointerdown, true);
}

start_keyboard();

// A list screen's search field takes the codes typed on its controls: their characters replace
// its text and it takes the focus; the keys after go into it as typed, its Enter included.
export function useCodeSearch(ref: RefObject<HTMLInputElement | null>, set: (text: string) => void, enabled = true): void {
  useEffect(
    () =>
      !enabled ? undefined : register_code_screen({
        place: "list",
        char: (e) => {
          // The element takes the text at once, so keys typed before the next render follow it.
          const el = ref.current;
          if (el) {
            el.value = e.key;
            el.focus();
            el.setSelectionRange(el.value.length, el.value.length);
          }
          set(e.key);
          return true;
        },
        end: () => false,
      }),
    [ref, set, enabled],
  );
}
