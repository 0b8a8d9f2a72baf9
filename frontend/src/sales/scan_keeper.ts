// A scanner at the counter, wherever the focus is. A scan never presses a button and is never
// lost:
// - while a message box or a payment question shows, or a code is being looked up, scans are
//   kept (the box or question says how many wait) and entered in order once none shows and no
//   payment runs, each as a scan is, without passing through the field's text;
// - behind the payment panel, the customer chooser or the quick menu they are written into the
//   barcode text and entered from there, the focus staying where it is;
// - elsewhere, typed on a control that takes no typing, they go into the barcode field, which
//   takes the focus with them.
// An Enter or Space that follows no characters acts on the focus as ever; so do the assigned
// letter shortcuts, except inside a payment question. Codes still waiting when the counter is
// left are not entered, and the next screen says how many.
import { create } from "zustand";
import { after_message, in_message, message_shows, set_message_note, show_toast } from "../shell/dialogs";
import { useBasketStore } from "./basket_store";
import { enter_barcode, enter_code, focus_barcode, is_entry, scale_moment, type_into_field, type ScaleMoment } from "./counter_actions";
import { useCounterStore } from "./counter_store";
import { KeptCodes, key_kind, waiting_note, type KeyKind } from "./scan_keys";
import { is_shortcut_key } from "./shortcuts";

// How many codes wait, for the payment question's line.
export const useKeptCodes = create<{ count: number }>()(() => ({ count: 0 }));

const basket = useBasketStore.getState;
const counter = useCounterStore.getState;

const kept = new KeptCodes<ScaleMoment>();
// The visit of the counter under way (0: none), so work left from an earlier one stops.
let visit = 0;
let visits = 0;
// The visit whose kept codes are being entered, if any.
let entering = 0;
// Characters went into the barcode text behind a panel since the last Enter, Escape or Tab.
let behind_scan = false;

const question_shows = () => basket().payment?.question != null;

// While any of these holds, what is scanned is kept rather than typed.
function holding(): boolean {
  return message_shows() || question_shows() || counter().searching || kept.codes.length > 0 || kept.scanning;
}

function may_enter(): boolean {
  return visit !== 0 && !message_shows() && !question_shows() && basket().payment === null && !counter().searching;
}

function overlay_open(): boolean {
  const c = counter();
  return basket().isPaymentModalOpen || c.customerSearch || c.showQuickMenu || document.querySelector('[role="dialog"][aria-modal="true"]') !== null;
}

function publish(): void {
  const n = kept.codes.length;
  if (useKeptCodes.getState().count !== n) useKeptCodes.setState({ count: n });
  set_message_note(waiting_note(n));
}

function swallow(e: KeyboardEvent): void {
  e.preventDefault();
  e.stopPropagation();
}

// The characters typed while codes were kept, once nothing keeps them: where keys typed now go.
function flush(): void {
  const chars = kept.take_partial();
  if (chars === "") return;
  if (overlay_open() && !is_entry(document.activeElement)) {
    type_into_field(chars, false);
    behind_scan = true;
  } else type_into_field(chars, true);
}

// Enters the kept codes in order while nothing stops it; a code that opens a message stops it
// there, and the next close, look-up end or payment end goes on.
async function drain(): Promise<void> {
  const v = visit;
  if (entering === v) return;
  entering = v;
  try {
    while (may_enter()) {
      const next = kept.take();
      if (!next) break;
      publish();
      const r = await enter_code(next.code, next.moment, false, () => visit === v);
      if (visit !== v) return;
      if (r === "paying") {
        kept.put_back(next);
        publish();
        break;
      }
    }
  } finally {
    if (entering === v) entering = 0;
  }
  if (visit !== v) return;
  if (may_enter() && kept.codes.length === 0) flush();
  else wait_for_close();
}

// Codes left waiting under a message go on once it has closed.
function wait_for_close(): void {
  if (message_shows() && (kept.codes.length > 0 || kept.scanning)) after_message(go_on_later);
}

function go_on(): void {
  if (visit === 0) return;
  if (kept.codes.length > 0) void drain();
  else if (may_enter()) flush();
  else wait_for_close();
}

// After a close, in a task of its own: what the close leads to (a sign-out leaving the counter)
// happens first.
function go_on_later(): void {
  const v = visit;
  setTimeout(() => {
    if (visit === v) go_on();
  }, 0);
}

function hold(e: KeyboardEvent, kind: KeyKind): void {
  if (kind === "character") {
    swallow(e);
    kept.type(e.key);
    wait_for_close();
  } else if (kind === "reset") kept.reset();
  else if (kind === "enter" && kept.scanning) {
    swallow(e);
    kept.end(scale_moment());
    publish();
    if (message_shows()) wait_for_close();
    else go_on_later();
  }
}

function write_behind(e: KeyboardEvent, kind: KeyKind): void {
  if (kind === "character") {
    swallow(e);
    type_into_field(e.key, false);
    behind_scan = true;
  } else if (kind === "reset") behind_scan = false;
  else if (kind === "enter" && behind_scan) {
    swallow(e);
    behind_scan = false;
    void enter_barcode(scale_moment());
  }
}

function on_key(e: KeyboardEvent): void {
  if (e.defaultPrevented || e.isComposing) return;
  const kind = key_kind(e);
  if (kind === "other") return;
  const asking = question_shows();
  // A letter assigned to an action does it, but for a payment question, which keeps every key.
  const map = counter().shortcuts;
  if (kind === "character" && !asking && map && is_shortcut_key(e.key, map)) return;
  // A box with an entry field of its own keeps its typing.
  if ((message_shows() || asking) && is_entry(e.target) && (in_message(e.target) || (e.target as Element).closest('[role="alertdialog"]'))) return;
  if (holding()) return hold(e, kind);
  const focused = document.activeElement;
  if (overlay_open()) {
    // An entry field of the panel keeps its typing.
    if (!is_entry(focused)) write_behind(e, kind);
    return;
  }
  behind_scan = false;
  if (kind === "character" && !is_entry(focused)) {
    swallow(e);
    type_into_field(e.key, true);
  } else if (e.key === "Escape" && !is_entry(focused)) focus_barcode();
}

// Starts keeping the scans for a visit of the counter; answers the end of the visit.
export function keep_scans(): () => void {
  visit = ++visits;
  kept.clear();
  behind_scan = false;
  publish();
  window.addEventListener("keydown", on_key, true);
  const stopCounter = useCounterStore.subscribe((s, prev) => {
    if (prev.searching && !s.searching) go_on();
  });
  const stopBasket = useBasketStore.subscribe((s, prev) => {
    if ((prev.payment && !s.payment) || (prev.payment?.question && !s.payment?.question)) go_on_later();
  });
  return () => {
    window.removeEventListener("keydown", on_key, true);
    stopCounter();
    stopBasket();
    // A code being entered as the counter is left is dropped with the rest.
    const dropped = kept.clear() + (entering === visit ? 1 : 0);
    visit = 0;
    entering = 0;
    publish();
    if (dropped > 0) setTimeout(() => after_message(() => show_toast("warning", `${dropped} barkod sepete eklenmedi.`)), 0);
  };
}
