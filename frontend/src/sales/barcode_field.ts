// The counter's barcode field: the element, its text, the codes put back into it and where the
// focus goes back to it. The keys typed into it are the page keyboard's; what an Enter does is
// the counter's actions' (counter_actions.ts).
import { after_message, in_message, message_shows } from "../shell/dialogs";
import { is_entry } from "../shell/keyboard";
import { first_of, focus_lost } from "../common/focus";
import { dialog_shows } from "../common/use_modal_dialog";
import { useBasketStore } from "./basket_store";
import { set_barcode, useCounterStore } from "./counter_store";
import { typed_text } from "./scan_keys";

const basket = useBasketStore.getState;
const counter = useCounterStore.getState;
const paying = () => basket().payment !== null;

// Whether the payment asks the cashier a question: the one answer, which the question registers
// as the page's (the page's keyboard and its dialogs read it there).
export function payment_question_shows(): boolean {
  return basket().payment?.question != null;
}

// The barcode field, registered by the field itself.
let field: HTMLInputElement | null = null;

export function register_barcode_field(el: HTMLInputElement | null): void {
  field = el;
}

// The field's text, where the store's differs (a code entered, a code typed behind a panel).
export function show_in_field(text: string): void {
  if (field && field.value !== text) field.value = text;
}

// With `select`, the text in the field is selected, so that the next scan replaces it instead of
// being appended to it.
export function focus_barcode(select = false): void {
  field?.focus();
  if (select) field?.select();
}

export function is_barcode_field(el: Element | null): boolean {
  return el !== null && el === field;
}

// The counter's overlays: the payment panel, the customer chooser, the quick menu, the scale
// panel and any modal dialog. Behind them a scan goes into the barcode text without taking the
// focus, and no shortcut acts.
export function overlay_open(): boolean {
  const b = basket();
  const c = counter();
  return b.isPaymentModalOpen || c.customerSearch || c.showQuickMenu || c.showScalePanel || dialog_shows();
}

// Whether the focus may go back to the barcode field: nothing else asks for typing and no
// overlay, question or message holds it.
function field_may_take_focus(next: Element | null): boolean {
  if (is_entry(next) || in_message(next)) return false;
  return !overlay_open() && !payment_question_shows();
}

// Writes characters into the barcode text as if typed there: a code the field holds wholly
// selected is replaced, else they go at its end. With `focus` the field takes the focus too;
// without, the text behind a panel changes and the focus stays where it is.
export function type_into_field(chars: string, focus: boolean): void {
  const el = field;
  const text = el ? typed_text(el.value, el.selectionStart, el.selectionEnd, chars) : counter().barcode + chars;
  set_barcode(text);
  if (!el) return;
  // The element takes the text now, so the caret and the selection can be set at once.
  if (el.value !== text) el.value = text;
  if (focus) el.focus();
  el.setSelectionRange(text.length, text.length);
}

// The code being typed leaves the field mid-code: its characters so far, at the end of the
// field's text, are taken out of it.
export function take_from_field(text: string): void {
  const now = field ? field.value : counter().barcode;
  if (text === "" || !now.endsWith(text)) return;
  const rest = now.slice(0, now.length - text.length);
  set_barcode(rest);
  if (field) {
    field.value = rest;
    field.setSelectionRange(rest.length, rest.length);
  }
}

// The field's text selected without moving the focus, so the next scan replaces it.
function select_field(): void {
  field?.setSelectionRange(0, field.value.length);
}

// A code that could not be looked up, back in the field, selected, for the cashier to retry.
export function put_back_in_field(code: string): void {
  set_barcode(code);
  if (field && field.value !== code) field.value = code;
  after_message(back_to_field);
}

// Keeps the focus where a scanner's codes are entered, yet free for the keyboard: Tab and
// Shift+Tab move it anywhere and it stays there. It goes back to the barcode field when a pointer
// press left it on something that takes no typing, when the control that has it is removed or
// disabled (inside a dialog, to where the dialog's opening puts it), and when a panel, a question
// or the payment closes; after a payment question or the payment's end the text kept in the field
// is selected. Answers the undo.
export function keep_barcode_focus(): () => void {
  let pending: ReturnType<typeof setTimeout> | null = null;
  let select = false;
  let stopped = false;
  // After the focus has settled, so a click's own focus change is done first; a message box
  // keeps the focus until it has closed.
  const later = (selecting = false) => {
    select ||= selecting;
    if (pending !== null) clearTimeout(pending);
    pending = setTimeout(() => {
      pending = null;
      if (stopped) return;
      if (message_shows()) return after_message(later);
      if (document.activeElement !== field && field_may_take_focus(document.activeElement)) focus_barcode(select);
      select = false;
    }, 0);
  };
  // Only a pointer's press: a keyboard's Enter on a button fires a click too.
  const onPointerUp = () => later();
  // The control the keyboard last left the focus on, to see when it is removed or disabled.
  let last: HTMLElement | null = null;
  const onFocusIn = (e: FocusEvent) => {
    if (e.target instanceof HTMLElement && e.target !== document.body && e.target !== field) last = e.target;
  };
  const observer = new MutationObserver(() => {
    const l = last;
    if (!l || message_shows()) return;
    if (l.isConnected && !(l as HTMLButtonElement).disabled) return;
    const a = document.activeElement;
    if (!focus_lost() && a !== l) return;
    last = null;
    const dialog = l.isConnected ? l.closest<HTMLElement>('[role="dialog"][aria-modal="true"]') : null;
    // While a payment runs its panel takes the focus itself, where a key presses nothing.
    if (dialog) (paying() ? dialog : first_of(dialog)).focus();
    else later();
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"] });
  document.addEventListener("pointerup", onPointerUp, true);
  document.addEventListener("focusin", onFocusIn);
  const stopCounter = useCounterStore.subscribe((s, prev) => {
    if ((prev.customerSearch && !s.customerSearch) || (prev.showQuickMenu && !s.showQuickMenu) || (prev.showScalePanel && !s.showScalePanel)) later();
  });
  const stopBasket = useBasketStore.subscribe((s, prev) => {
    if ((prev.payment?.question && !s.payment?.question) || (prev.payment && !s.payment)) later(true);
    else if (prev.isPaymentModalOpen && !s.isPaymentModalOpen) later();
  });
  return () => {
    stopped = true;
    if (pending !== null) clearTimeout(pending);
    observer.disconnect();
    document.removeEventListener("pointerup", onPointerUp, true);
    document.removeEventListener("focusin", onFocusIn);
    stopCounter();
    stopBasket();
  };
}

// After an entry the focus is back in the field, its text (when it stays) selected; when a
// message tells of a failure, once that has closed, so Enter and Escape close the message first.
// Behind a panel the text is selected and the focus stays in the panel.
export function back_to_field(): void {
  if (field_may_take_focus(null)) focus_barcode(true);
  else select_field();
}
