import { useId, useLayoutEffect, useRef } from "react";
import { after_message, focus_nowhere, in_message, message_shows } from "../shell/dialogs";
import { controls, first_of, focus_screen, tabbable } from "./focus";

// The screens' modal dialogs for the keyboard. The dialogs open form a stack; the last opened is
// the one on top, and only it answers keys and holds the focus:
// - on opening the focus goes to its first field, else its first control (what is marked
//   data-dialog-no-autofocus is never chosen), else the dialog itself;
// - Tab and Shift+Tab wrap around inside it, and a focus that lands outside is brought back;
// - Escape closes it as its close button does (nothing while it may not be closed) and reaches no
//   other handler;
// - on closing the focus goes back to the element that had it when the dialog opened, or when
//   that is gone to the screen's first control (or the dialog's own fallback); when the dialog
//   closes under a message box (a save that tells of its success), once that message has closed.
// A message of the shell's dialog library or a payment question over the page outranks them
// all: while one shows, the dialogs take neither the focus nor the keys. When one closes and
// leaves the focus nowhere (the button that had it was disabled or is gone), the focus goes into
// the dialog on top as on its opening.

export interface ModalDialogOptions {
  closable?: boolean;
  // Where the focus goes on closing when the element that opened the dialog is gone.
  fallbackFocus?: () => void;
}

interface OpenDialog {
  el: HTMLElement;
  close: () => void;
  closable: () => boolean;
}

const stack: OpenDialog[] = [];
// The direction of the last Tab, for a focus that Tab carried out of the dialog.
let backwards = false;

// Whether a question over the whole page shows (a payment's): the one answer is registered by
// what asks it; the page's keys and the dialogs read it from here.
let asking: () => boolean = () => false;

export function register_page_question(shows: () => boolean): () => void {
  asking = shows;
  return () => {
    if (asking === shows) asking = () => false;
  };
}

export function page_question_shows(): boolean {
  return asking();
}

// Whether a modal dialog of a screen shows.
export function dialog_shows(): boolean {
  return stack.length > 0;
}

// What outranks every dialog: a payment question, or a message box of the shell.
function outranked(): boolean {
  return page_question_shows() || message_shows();
}

function top(): OpenDialog | undefined {
  return stack[stack.length - 1];
}

function on_key(e: KeyboardEvent): void {
  const d = top();
  if (!d || e.defaultPrevented || e.isComposing || outranked()) return;
  // A message's own keys, handled and on their way out as it closes.
  if (in_message(e.target)) return;
  if (e.key === "Escape") {
    e.preventDefault();
    e.stopPropagation();
    if (d.closable()) d.close();
  } else if (e.key === "Tab") {
    backwards = e.shiftKey;
    const list = controls(d.el);
    if (list.length === 0) {
      e.preventDefault();
      d.el.focus();
      return;
    }
    const at = list.indexOf(document.activeElement as HTMLElement);
    // Inside, the browser's own order moves on; at either end, or from outside, it wraps.
    if (at === -1 || (e.shiftKey && at === 0) || (!e.shiftKey && at === list.length - 1)) {
      e.preventDefault();
      (e.shiftKey ? list[list.length - 1] : list[0]).focus();
    }
  }
}

// The dialog on top takes back a focus that a message or a question left nowhere.
function reclaim(): void {
  const d = top();
  if (d && !outranked() && focus_nowhere()) first_of(d.el).focus();
}

// After the message's own hand-back (to the element that had the focus, or near it) has run.
function reclaim_later(): void {
  queueMicrotask(reclaim);
}

function on_focus_in(e: FocusEvent): void {
  const d = top();
  const target = e.target as Node | null;
  if (!d || !target || d.el.contains(target)) return;
  if (in_message(target)) after_message(reclaim_later);
  if (outranked()) return;
  const list = controls(d.el);
  (list.length === 0 ? d.el : backwards ? list[list.length - 1] : list[0]).focus();
}

function push(d: OpenDialog): void {
  if (stack.length === 0) {
    document.addEventListener("keydown", on_key);
    document.addEventListener("focusin", on_focus_in);
  }
  stack.push(d);
}

function pop(d: OpenDialog): void {
  const i = stack.indexOf(d);
  if (i >= 0) stack.splice(i, 1);
  if (stack.length === 0) {
    document.removeEventListener("keydown", on_key);
    document.removeEventListener("focusin", on_focus_in);
  }
}

// Makes the element given the returned ref a modal dialog while `open` holds (it must be in the
// page by then). Spread `props` on that element; `titleId` goes on its title.
export function useModalDialog<T extends HTMLElement = HTMLDivElement>(open: boolean, onClose: () => void, options: ModalDialogOptions = {}) {
  const ref = useRef<T>(null);
  const titleId = useId();
  const latest = useRef({ onClose, options });
  useLayoutEffect(() => {
    latest.current = { onClose, options };
  });

  useLayoutEffect(() => {
    const el = ref.current;
    if (!open || !el) return;
    const opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
    const entry: OpenDialog = {
      el,
      close: () => latest.current.onClose(),
      closable: () => latest.current.options.closable !== false,
    };
    push(entry);
    if (!outranked() && !el.contains(document.activeElement)) first_of(el).focus();
    return () => {
      const wasTop = top() === entry;
      pop(entry);
      const fallback = latest.current.options.fallbackFocus;
      const give_back = () => {
        // What the message's closing led to (another dialog, a field) keeps the focus.
        if (outranked() || !focus_nowhere()) return;
        const under = top();
        if (opener && opener.isConnected && tabbable(opener) && (!under || under.el.contains(opener))) opener.focus();
        else if (under) first_of(under.el).focus();
        else (fallback ?? focus_screen)();
      };
      // After the commit that closes it, when the opener is known to be still there or not.
      queueMicrotask(() => {
        if (!wasTop || page_question_shows()) return;
        if (message_shows()) after_message(give_back);
        else give_back();
      });
    };
  }, [open]);

  return { ref, titleId, props: { ref, role: "dialog", "aria-modal": true, "aria-labelledby": titleId, tabIndex: -1 } as const };
}

// A question over the whole page (role alertdialog, aria-modal), whose showing its screen answers
// (register_page_question): when it closes, the focus it held goes into the dialog on top as on
// that dialog's opening, or, when a message box took its place, once that has closed.
export function usePageQuestion(): void {
  useLayoutEffect(
    () => () =>
      queueMicrotask(() => {
        if (message_shows()) after_message(reclaim_later);
        else reclaim();
      }),
    [],
  );
}
