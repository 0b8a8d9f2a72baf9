// The counter's code handling, registered with the page's keyboard (shell/keyboard.ts) while the
// counter shows. A scan never presses a button, is never cut in two, and is either entered once
// or told as not entered:
// - while a message box or a payment question shows, a payment runs, a code is being looked up
//   or codes wait, scans are kept (a box, a question and the payment's status say how many) and
//   entered in order once none shows and no payment runs, each as a scan is, without passing
//   through the field's text;
// - behind the payment panel, the customer chooser or the quick menu they are written into the
//   barcode text and entered from there, the focus staying where it is;
// - elsewhere, typed on a control that takes no typing, they go into the barcode field, which
//   takes the focus with them.
// A kept code whose look-up fails goes back into the field, told; the codes after it wait for the
// cashier's next Enter in the field. Codes still waiting when the counter is left are not
// entered, and the next screen says how many. The code being typed is the keyboard's; here are
// the codes whose Enter came while they could not be entered. Views reach this through the
// counter's actions (counter_actions.ts), which start each visit.
import { code_being_typed, code_route, code_went, is_entry, register_code_screen } from "../shell/keyboard";
import type { Route } from "../shell/key_rules";
import { after_message, message_shows, set_message_note, show_toast } from "../shell/dialogs";
import { useBasketStore } from "./basket_store";
import { focus_barcode, is_barcode_field, overlay_open, payment_question_shows, put_back_in_field, take_from_field, type_into_field } from "./barcode_field";
import type { enter_barcode, enter_code } from "./counter_actions";
import { useCounterStore } from "./counter_store";
import { moment_of, scale_moment, type ScaleMoment } from "./scale_store";
import { KeptCodes, waiting_note } from "./scan_keys";
import { shortcut_action } from "./shortcuts";

const basket = useBasketStore.getState;
const counter = useCounterStore.getState;

// The counter's actions a visit enters codes by (counter_actions.ts starts the visit with them).
export interface CounterEntry {
  visit: number;
  // Answers whether the field's own code was being looked up.
  end_visit: () => boolean;
  enter_code: typeof enter_code;
  enter_barcode: typeof enter_barcode;
  shortcut: (e: KeyboardEvent) => void;
}

let acts: CounterEntry | null = null;

const kept = new KeptCodes<ScaleMoment>();
// The visit of the counter under way (0: none), so work left from an earlier one stops.
let visit = 0;
// The visit whose kept codes are being entered, if any.
let entering = 0;
// A kept code's look-up failed: the codes after it wait for the cashier's next Enter in the field.
let stalled = false;

// The code being typed while it is kept (the keyboard holds it; an Enter keeps it as a code).
function kept_typing(): string {
  return code_route() === "keep" ? code_being_typed() : "";
}

function scanning(): boolean {
  return kept_typing() !== "";
}

// While any of these holds, what is scanned is kept rather than typed.
function holding(): boolean {
  return message_shows() || payment_question_shows() || basket().payment !== null || counter().searching || kept.codes.length > 0 || scanning();
}

function may_enter(): boolean {
  return visit !== 0 && !stalled && !message_shows() && !payment_question_shows() && basket().payment === null && !counter().searching;
}

function publish(): void {
  const n = kept.codes.length;
  const typing = kept_typing();
  // In the counter's store, for the payment question's line and the payment's status.
  const k = counter().kept;
  if (k.count !== n || k.stalled !== stalled || k.typing !== typing) useCounterStore.setState({ kept: { count: n, stalled, typing } });
  set_message_note(waiting_note(n, typing));
}

// The code being typed while codes were kept, once nothing keeps them: where keys typed now go.
function flush(): void {
  const chars = kept_typing();
  if (chars === "") return;
  const behind = overlay_open() && !is_entry(document.activeElement);
  code_went(behind ? "behind" : "field");
  publish();
  type_into_field(chars, !behind);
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
      let failure = "";
      const r = await acts!.enter_code(next.code, next.moment, false, () => visit === v, (text) => (failure = text));
      if (visit !== v) return;
      if (r === "paying") {
        kept.put_back(next);
        publish();
        break;
      }
      if (r === "failed") {
        // The cashier retries it from the field; the codes after it follow at that Enter.
        stalled = kept.codes.length > 0;
        put_back_in_field(next.code);
        after_message(() => show_toast("error", `Barkod aranamadı: ${failure}`));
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
  if (message_shows() && (kept.codes.length > 0 || scanning())) after_message(go_on_later);
}

function go_on(): void {
  if (visit === 0) return;
  if (kept.codes.length > 0) {
    if (!stalled) void drain();
  } else if (may_enter()) flush();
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

function keep_char(): void {
  publish();
  wait_for_close();
}

function keep_end(text: string, at: number): boolean {
  if (text === "") return false;
  kept.keep(text, scale_moment(at));
  publish();
  if (message_shows()) wait_for_close();
  else go_on_later();
  return true;
}

function on_char(e: KeyboardEvent, route: Route): boolean {
  switch (route) {
    case "keep":
      keep_char();
      return true;
    case "behind":
      type_into_field(e.key, false);
      return true;
    case "field":
      // Typed into the field itself, the browser types it where the caret is.
      if (is_barcode_field(e.target as Element | null)) return false;
      type_into_field(e.key, true);
      return true;
    default:
      return true;
  }
}

function on_end(e: KeyboardEvent, route: Route, text: string): boolean {
  const at = moment_of(e);
  if (route === "keep") return keep_end(text, at);
  void enter_field_code(at);
  return true;
}

// The code being typed goes on elsewhere (a box opened or the hold ended mid-code): it moves whole,
// out of the field into the kept typing or back.
function on_move(text: string, from: Route, to: Route): void {
  if (to === "keep" && from !== "keep") take_from_field(text);
  else if (from === "keep" && to !== "keep") type_into_field(text, to === "field" && !is_entry(document.activeElement));
  publish();
}

function on_reset(e: KeyboardEvent | null): void {
  publish();
  // Escape on a control of the counter gives the field the focus.
  if (e?.key === "Escape" && !is_entry(document.activeElement) && !holding() && !overlay_open()) focus_barcode();
}

// The Enter in the barcode field (a scan's or the cashier's), pressed `at`: its code, then, when
// kept codes wait after one that failed, those in order; an Enter in an empty field enters them
// at once.
export async function enter_field_code(at?: number): Promise<void> {
  const retry = stalled;
  const v = visit;
  const r = counter().barcode === "" || !acts ? "added" : await acts.enter_barcode(scale_moment(at));
  if (!retry || visit !== v || r === "failed") return;
  stalled = false;
  publish();
  go_on();
}

// A code entered in the customer chooser's search that names no customer: looked up as a
// barcode, its product added behind the chooser; kept like a scan while the counter cannot enter
// it. Answers whether the search should be emptied.
export async function chooser_code(text: string, at?: number): Promise<boolean> {
  if (visit === 0) return false;
  if (holding()) {
    kept.keep(text, scale_moment(at));
    publish();
    go_on_later();
    return true;
  }
  const v = visit;
  const r = await acts!.enter_code(text, scale_moment(at), false, () => visit === v, undefined, true);
  return r === "added" || r === "paying";
}

// Starts the counter's code handling for a visit; answers the end of the visit.
export function keep_scans(entry: CounterEntry): () => void {
  acts = entry;
  visit = entry.visit;
  kept.clear();
  stalled = false;
  publish();
  const unregister = register_code_screen({
    place: "counter",
    holding,
    overlay: overlay_open,
    is_field: is_barcode_field,
    is_shortcut: (e) => {
      const map = counter().shortcuts;
      return map !== null && shortcut_action(e, map) !== null;
    },
    shortcut: entry.shortcut,
    char: on_char,
    end: on_end,
    reset: on_reset,
    move: on_move,
    erase: publish,
  });
  const stopCounter = useCounterStore.subscribe((s, prev) => {
    if (prev.searching && !s.searching) go_on();
  });
  const stopBasket = useBasketStore.subscribe((s, prev) => {
    if ((prev.payment && !s.payment) || (prev.payment?.question && !s.payment?.question)) go_on_later();
  });
  return () => {
    unregister();
    stopCounter();
    stopBasket();
    // A code being entered as the counter is left, the field's own included, is dropped with the rest.
    const dropped = kept.clear() + (entering === visit ? 1 : 0) + (entry.end_visit() ? 1 : 0);
    visit = 0;
    entering = 0;
    stalled = false;
    publish();
    if (dropped > 0) setTimeout(() => after_message(() => show_toast("warning", `${dropped} barkod sepete eklenmedi.`)), 0);
  };
}
