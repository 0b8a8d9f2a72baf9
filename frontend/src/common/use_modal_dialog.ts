import { useId, useLayoutEffect, useRef } from "react";

// The screens' modal dialogs for the keyboard. The dialogs open form a stack; the last opened is
// the one on top, and only it answers keys and holds the focus:
// - on opening the focus goes to its first field, else its first control (what is marked
//   data-dialog-no-autofocus is never chosen), else the dialog itself;
// - Tab and Shift+Tab wrap around inside it, and a focus that lands outside is brought back;
// - Escape closes it as its close button does (nothing while it may not be closed) and reaches no
//   other handler;
// - on closing the focus goes back to the element that had it when the dialog opened, or when
//   that is gone to the screen's first control (or the dialog's own fallback).
// A message of the shell's dialog library or a payment question over the page outranks them
// all: while one shows, the dialogs take neither the focus nor the keys.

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

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex], [contenteditable="true"]';
const FIELDS = "input, select, textarea";

// What outranks every dialog: a payment question, or a message (not a toast) of the dialog library.
function page_question_shows(): boolean {
  return document.querySelector('[role="alertdialog"][aria-modal="true"], .swal2-popup:not(.swal2-toast):not(.swal2-hide)') !== null;
}

function tabbable(el: Element): el is HTMLElement {
  if (!(el instanceof HTMLElement) || el.tabIndex < 0 || el.closest("[inert], [hidden]")) return false;
  if ((el as HTMLButtonElement).disabled || (el instanceof HTMLInputElement && el.type === "hidden")) return false;
  // Not laid out (display: none, a closed part); the test DOM knows no layout and keeps them all.
  return typeof el.checkVisibility !== "function" || el.checkVisibility({ visibilityProperty: true });
}

function controls(root: Element, selector = FOCUSABLE): HTMLElement[] {
  return Array.from(root.querySelectorAll(selector)).filter(tabbable);
}

function first_of(dialog: HTMLElement): HTMLElement {
  const body = dialog.querySelector("[data-dialog-body]") ?? dialog;
  const allowed = (e: HTMLElement) => !e.closest("[data-dialog-no-autofocus]");
  return controls(body, FIELDS).find(allowed) ?? controls(body).find(allowed) ?? controls(dialog).find(allowed) ?? dialog;
}

function top(): OpenDialog | undefined {
  return stack[stack.length - 1];
}

function on_key(e: KeyboardEvent): void {
  const d = top();
  if (!d || e.defaultPrevented || e.isComposing || page_question_shows()) return;
  // A message's own keys, handled and on their way out as it closes.
  if (e.target instanceof Element && e.target.closest(".swal2-container")) return;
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

function on_focus_in(e: FocusEvent): void {
  const d = top();
  const target = e.target as Node | null;
  if (!d || !target || d.el.contains(target) || page_question_shows()) return;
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

// The first control of the screen shown, where a dialog whose opener is gone leaves the focus.
function focus_screen(): void {
  const screen = document.querySelector("main") ?? document.body;
  controls(screen)[0]?.focus();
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
    if (!page_question_shows() && !el.contains(document.activeElement)) first_of(el).focus();
    return () => {
      const wasTop = top() === entry;
      pop(entry);
      const fallback = latest.current.options.fallbackFocus;
      // After the commit that closes it, when the opener is known to be still there or not.
      queueMicrotask(() => {
        if (!wasTop || page_question_shows()) return;
        const under = top();
        if (opener && opener.isConnected && tabbable(opener) && (!under || under.el.contains(opener))) opener.focus();
        else if (under) first_of(under.el).focus();
        else (fallback ?? focus_screen)();
      });
    };
  }, [open]);

  return { ref, titleId, props: { ref, role: "dialog", "aria-modal": true, "aria-labelledby": titleId, tabIndex: -1 } as const };
}
