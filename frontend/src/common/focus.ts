// Where the keyboard's focus may go, for the dialogs and the message boxes that hand it back.

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex], [contenteditable="true"]';
const FIELDS = "input, select, textarea";
const DIALOG = '[role="dialog"][aria-modal="true"]';
const MODAL = '[aria-modal="true"]';
const LIST = 'ul, ol, [role="list"], [role="listbox"], [role="table"], [role="grid"]';

// What Tab reaches: shown, enabled, not taken out of the order.
export function tabbable(el: Element): el is HTMLElement {
  if (!(el instanceof HTMLElement) || el.tabIndex < 0 || el.closest("[inert], [hidden]")) return false;
  if ((el as HTMLButtonElement).disabled || (el instanceof HTMLInputElement && el.type === "hidden")) return false;
  // Not laid out (display: none, a closed part); the test DOM knows no layout and keeps them all.
  return typeof el.checkVisibility !== "function" || el.checkVisibility({ visibilityProperty: true });
}

export function controls(root: Element, selector = FOCUSABLE): HTMLElement[] {
  return Array.from(root.querySelectorAll(selector)).filter(tabbable);
}

// Where a dialog's focus starts: its first field, else its first control, never what is marked
// data-dialog-no-autofocus (a button that would end the work at a scanner's Enter), else the dialog.
export function first_of(dialog: HTMLElement): HTMLElement {
  const body = dialog.querySelector("[data-dialog-body]") ?? dialog;
  const allowed = (e: HTMLElement) => !e.closest("[data-dialog-no-autofocus]");
  return controls(body, FIELDS).find(allowed) ?? controls(body).find(allowed) ?? controls(dialog).find(allowed) ?? dialog;
}

// The first control of the screen shown.
export function focus_screen(): void {
  const screen = document.querySelector("main") ?? document.body;
  controls(screen)[0]?.focus();
}

// Whether nothing takes the keys: the focus is on the page's body, or on an element gone.
export function focus_lost(): boolean {
  const a = document.activeElement;
  return a === null || a === document.body || !a.isConnected;
}

// The element's ancestors, nearest first; kept while it is shown, to find its place once it is gone.
export function ancestors(el: Element): Element[] {
  const out: Element[] = [];
  for (let e = el.parentElement; e; e = e.parentElement) out.push(e);
  return out;
}

// Where the focus goes when the element that had it is gone (a deleted row's button): the list it
// stood in (the list itself where it takes the focus, else its first control), else the first
// control of the dialog or screen around it. `path` is the element's ancestors while it was shown.
// Nothing is focused for an element of a dialog that has closed.
export function focus_near(path: readonly Element[]): void {
  for (const a of path) {
    // It stood in a dialog or question that has closed, which gives the focus back itself.
    if (!a.isConnected && a.matches(MODAL)) return;
    if (!a.isConnected) continue;
    if (a instanceof HTMLElement && a.matches(DIALOG)) return first_of(a).focus();
    if (a === document.body || a.tagName === "MAIN") break;
    // A scrolling list takes the focus itself.
    if (tabbable(a)) return a.focus();
    const first = a.matches(LIST) ? controls(a)[0] : undefined;
    if (first) return first.focus();
  }
  focus_screen();
}
