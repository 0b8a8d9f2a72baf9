// One payment at the counter. The native side owns it from the moment the terminal is asked
// until its sale is recorded: it stores the sale before it dials, writes the terminal's verdict
// when it arrives and records the sale from it once, whether or not a page is waiting. The page
// starts the payment, follows it ("payment-changed" and get_open_payment) and answers the
// questions that only the cashier can answer. A page that reloads, or a program that restarts,
// finds the payment again when the counter opens, so a card is never charged twice for one
// basket and a charged card is never left unrecorded.
import { ask_confirm, show_error, show_toast } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command, listen_event } from "../shell/ipc";
import { print_receipt_html } from "../common/print_templates";
import { sale_request, useBasketStore, type PaymentCopy, type PaymentMethod } from "./basket_store";
import { sum_kurus } from "./kurus";
import { money } from "./money";

export type PaymentStart = "started" | "busy" | "empty" | "needs_customer";

// The native payment as get_open_payment answers it.
export interface PaymentView {
  id: string;
  state: "asked" | "approved" | "refused" | "recorded";
  waiting: boolean;
  method: string;
  amount: number;
  outcome: "approved" | "refused" | "timeout" | "failed" | "none" | null;
  message: string | null;
  reply: string | null;
  taken: boolean;
  error: string | null;
  sale_id: string | null;
  copy: unknown;
  created_at: string;
}

// What the cashier is asked while a payment waits for an answer only they can give.
export type PaymentQuestion =
  // The terminal refused, timed out or could not be reached: go on without it, or stop.
  | { kind: "refused"; amount: number; detail: string }
  // The program ended while the terminal had the amount: only its slip tells what happened.
  | { kind: "no_verdict"; amount: number }
  // The terminal took the money and the sale could not be recorded yet.
  | { kind: "not_recorded"; amount: number; error: string };

export type QuestionAnswer = "record" | "cancel";

export const TIMEOUT_DETAIL = "Terminal 90 sn içinde yanıt vermedi; ödeme alınmış olabilir, terminalin fişine bakın.";

// The line under the question: what the terminal did.
export function refusal_detail(v: Pick<PaymentView, "outcome" | "reply" | "message">): string {
  if (v.outcome === "refused") return "Terminal yanıtı: " + (v.reply ?? "");
  if (v.outcome === "timeout") return TIMEOUT_DETAIL;
  return v.message ?? "";
}

// The payments this page started, whose terminal answer it shows as the sale ends.
const startedHere = new Set<string>();
let quickReceipt = true;
let answerQuestion: ((a: QuestionAnswer) => void) | null = null;
let finished: Array<() => void> = [];

// The question's buttons answer here.
export function answer_question(a: QuestionAnswer): void {
  const answer = answerQuestion;
  answerQuestion = null;
  answer?.(a);
}

function ask(question: PaymentQuestion): Promise<QuestionAnswer> {
  useBasketStore.getState().setQuestion(question);
  return new Promise<QuestionAnswer>((resolve) => {
    answerQuestion = resolve;
  }).finally(() => useBasketStore.getState().setQuestion(null));
}

function end_payment(): void {
  useBasketStore.getState().endPayment();
  const waiting = finished;
  finished = [];
  for (const f of waiting) f();
}

// A copy stored by this page's code; anything else is not taken into the basket.
function as_copy(value: unknown): PaymentCopy | null {
  const c = value as PaymentCopy | null;
  if (!c || typeof c !== "object" || !Array.isArray(c.lines) || typeof c.total !== "number") return null;
  return c;
}

async function print_local_receipt(copy: PaymentCopy): Promise<void> {
  if (quickReceipt) {
    try {
      await invoke_command("print_receipt", { saleId: "LAST" });
      show_toast("Satış tamamlandı ve yerel fiş yazdırıldı.");
    } catch {
      await show_error("Yazdırma Hatası", "Satış başarılı ancak yerel fiş yazdırılamadı.");
    }
    return;
  }
  const r = await ask_confirm("Satış Başarılı", "Satış tamamlandı. Fiş yazdırmak ister misiniz?", "PROFESYONEL FİŞ (A4/PDF)", {
    icon: "success",
    cancelText: "HIZLI TERMAL ÇIKTI",
  });
  if (r.isConfirmed) {
    // The tax amounts the sale stored.
    const vat = sum_kurus(sale_request(copy).items.map((i) => i.tax_amount));
    await print_receipt_html("Satış Fişi", copy.lines, copy.total, "QUORVEX POS", vat);
  } else if (r.dismiss === "cancel") {
    await invoke_command("print_receipt", { saleId: "LAST" }).catch(() => undefined);
  }
}

// The sale is recorded: the basket empties, and the page that takes the payment off the desk
// (the first to acknowledge it) tells the cashier and prints.
async function settle(view: PaymentView, copy: PaymentCopy): Promise<void> {
  useBasketStore.getState().settleBasket();
  try {
    await invoke_command("resolve_payment", { id: view.id, action: "seen" });
  } catch {
    return; // another page took it
  }
  const here = startedHere.delete(view.id);
  if (here && view.taken && view.message) show_toast(view.message);
  if (!view.taken) await print_local_receipt(copy);
  // A payment that ended while no page of its own was there says what it recorded.
  if (here) show_toast("Satış başarıyla tamamlandı.");
  else show_toast("success", `Ödeme kaydedildi: ${money(view.amount)}`);
}

// After the cashier's answer: a failed recording is shown with the next question; a
// cancelled payment ends here with the basket kept.
let lastFailure: string | null = null;

async function answer_with(id: string, action: QuestionAnswer): Promise<Next> {
  try {
    await invoke_command("resolve_payment", { id, action });
  } catch (err) {
    lastFailure = error_text(err);
    return "read";
  }
  if (action === "cancel") {
    end_payment();
    return "done";
  }
  return "read";
}

// What to do after a view is handled: nothing more, wait for its change, or read it again.
type Next = "done" | "wait" | "read";

async function handle(view: PaymentView | null, failure: string | null): Promise<Next> {
  const store = useBasketStore.getState();
  if (!view) {
    if (store.payment) end_payment();
    return "done";
  }
  const copy = as_copy(view.copy);
  if (store.payment?.id !== view.id) store.adoptPayment(copy, view);
  const run = useBasketStore.getState().payment!;
  const waiting = view.state === "asked" && view.waiting;
  store.setTerminalWaiting(waiting);
  if (waiting) return "wait";
  switch (view.state) {
    case "recorded":
      await settle(view, run.copy);
      end_payment();
      return "done";
    case "approved":
      await ask({ kind: "not_recorded", amount: view.amount, error: failure ?? view.error ?? "" });
      return answer_with(view.id, "record");
    case "refused":
      return answer_with(view.id, await ask({ kind: "refused", amount: view.amount, detail: failure ?? refusal_detail(view) }));
    case "asked":
      return answer_with(view.id, await ask({ kind: "no_verdict", amount: view.amount }));
  }
}

// One follower at a time reads the payment and acts on it; a change meanwhile reads it again.
let pumping = false;
let again = false;
let starting = false;
let poll: ReturnType<typeof setTimeout> | null = null;

async function pump(): Promise<void> {
  if (pumping) {
    again = true;
    return;
  }
  pumping = true;
  try {
    do {
      again = false;
      let view: PaymentView | null;
      try {
        view = await invoke_command<PaymentView | null>("get_open_payment");
      } catch (err) {
        console.error("Ödeme okunamadı:", err);
        if (useBasketStore.getState().payment) schedule_poll();
        break;
      }
      const failure = lastFailure;
      lastFailure = null;
      const next = await handle(view, failure);
      if (next === "read") again = true;
      // The event says when it changes; the slow poll covers an event that was lost.
      else if (next === "wait") schedule_poll();
    } while (again);
  } finally {
    pumping = false;
  }
}

function schedule_poll(): void {
  if (poll !== null) clearTimeout(poll);
  poll = setTimeout(() => {
    poll = null;
    if (useBasketStore.getState().payment) void pump();
  }, 3000);
}

let listening: Promise<void> | null = null;

function listen(): Promise<void> {
  listening ??= listen_event("payment-changed", () => {
    if (!starting) void pump();
  })
    .then(() => undefined)
    .catch((err) => {
      listening = null;
      console.error("Ödeme olayları dinlenemedi:", err);
    });
  return listening;
}

// The counter opened: an unfinished payment comes before anything else.
export async function resume_payment(): Promise<void> {
  await listen();
  await pump();
}

// Runs the whole payment and answers whether it started; the promise ends with the payment.
export async function run_payment(method: PaymentMethod, quick: boolean): Promise<PaymentStart> {
  const store = useBasketStore.getState();
  if (store.payment !== null) return "busy";
  if (store.basket.length === 0) return "empty";
  if (method === "ACCOUNT" && !store.selectedCustomerId) return "needs_customer";
  const copy = store.beginPayment(method);
  if (!copy) return "busy";
  quickReceipt = quick;
  const done = new Promise<void>((resolve) => finished.push(resolve));
  store.setTerminalWaiting(method !== "ACCOUNT");
  starting = true;
  try {
    await listen();
    const view = await invoke_command<PaymentView>("start_payment", { sale: sale_request(copy), copy });
    startedHere.add(view.id);
    useBasketStore.getState().setPaymentId(view.id);
  } catch (err) {
    // Refused before the terminal was asked; or another payment is unfinished, which is then
    // followed in this one's place.
    console.error("POS terminal error:", err);
    let open: PaymentView | null = null;
    try {
      open = await invoke_command<PaymentView | null>("get_open_payment");
    } catch {
      open = null;
    }
    if (!open) {
      end_payment();
      void show_error("Ödeme Hatası", error_text(err));
      return "started";
    }
  } finally {
    starting = false;
  }
  void pump();
  await done;
  return "started";
}

// Forgets what this page follows; for tests, which give each case a bridge of its own.
export function reset_payment_follower(): void {
  if (poll !== null) clearTimeout(poll);
  poll = null;
  pumping = again = starting = false;
  listening = null;
  answerQuestion = null;
  lastFailure = null;
  startedHere.clear();
  finished = [];
}
