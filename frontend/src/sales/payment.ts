// One payment at the counter. The native side owns it from the moment the terminal is asked
// until its sale is recorded: it stores the sale before it dials, writes the terminal's verdict
// when it arrives and records the sale from it once, whether or not a page is waiting. The page
// starts the payment, follows it (on "payment-changed" it reads get_open_payment again) and
// answers the questions that only the cashier can answer. The last view read is kept in the
// basket store, and everything shown is derived from it. A page that reloads, or a program that
// restarts, finds the payment again when the counter opens, so a card is never charged twice
// for one basket and a charged card is never left unrecorded.
import { ask_confirm, show_error, show_toast } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command, listen_event } from "../shell/ipc";
import { print_receipt_html } from "../common/print_templates";
import { sale_request, useBasketStore } from "./basket_store";
import { sum_kurus } from "./kurus";
import { money } from "./money";
import { as_copy, terminal_waiting, type PaymentCopy, type PaymentMethod, type PaymentView, type QuestionAnswer } from "./payment_types";

export type PaymentStart = "started" | "busy" | "empty" | "needs_customer";

const store = useBasketStore.getState;

// How the page follows the desk; none of it is the payment's state. One read runs at a time,
// and a change meanwhile reads once more after it. The slow poll covers a lost event while the
// terminal has the amount.
const follower = {
  reading: null as Promise<void> | null,
  again: false,
  poll: null as ReturnType<typeof setTimeout> | null,
  listening: null as Promise<void> | null,
};

function listen(): Promise<void> {
  follower.listening ??= listen_event("payment-changed", () => void follow())
    .then(() => undefined)
    .catch((err) => {
      follower.listening = null;
      console.error("Ödeme olayları dinlenemedi:", err);
    });
  return follower.listening;
}

function schedule_poll(): void {
  if (follower.poll !== null) clearTimeout(follower.poll);
  follower.poll = setTimeout(() => {
    follower.poll = null;
    if (store().payment) void follow();
  }, 3000);
}

// Reads the payment until nothing is left to act on; answers when this round is done.
function follow(): Promise<void> {
  if (follower.reading) {
    follower.again = true;
    return follower.reading;
  }
  follower.reading = (async () => {
    try {
      do {
        follower.again = false;
        if (await read_once()) follower.again = true;
      } while (follower.again);
    } finally {
      follower.reading = null;
    }
  })();
  return follower.reading;
}

// One read and what it asks of the page; answers whether to read again at once.
async function read_once(): Promise<boolean> {
  const before = store().payment;
  let view: PaymentView | null;
  try {
    view = await invoke_command<PaymentView | null>("get_open_payment");
  } catch (err) {
    console.error("Ödeme okunamadı:", err);
    if (store().payment) schedule_poll();
    return false;
  }
  const run = store().payment;
  // Until start_payment answers, its answer says which payment this page follows.
  if (run && run.view === null) return false;
  // The payment was started while this read was under way: what it read may be older.
  if (run?.start && run !== before && (!before || before.view === null)) return true;
  if (!view) {
    if (run) store().endPayment();
    return false;
  }
  store().takeView(view);
  if (terminal_waiting(store().payment!)) schedule_poll();
  if (view.state === "recorded") return settle(view);
  return false;
}

async function print_local_receipt(copy: PaymentCopy, quickReceipt: boolean): Promise<void> {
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

// The sale's success, with the terminal's answer as its text when the terminal (or the
// simulation) took the payment, so it stays readable as long as the success does. A simulation
// charged no card: its answer comes with a warning.
function tell_recorded(view: PaymentView, here: boolean): void {
  const title = here ? "Satış başarıyla tamamlandı." : `Ödeme kaydedildi: ${money(view.amount)}`;
  const answer = view.outcome === "approved" ? view.message : null;
  if (answer) show_toast(answer.startsWith("SİMÜLASYON MODU") ? "warning" : "success", title, answer);
  else if (here) show_toast(title);
  else show_toast("success", title);
}

// The sale is recorded: the basket empties, and the page that takes the payment off the desk
// (the first to acknowledge it) tells the cashier and prints. Answers whether to read again.
async function settle(view: PaymentView): Promise<boolean> {
  const run = store().payment!;
  store().settleBasket();
  try {
    await invoke_command("resolve_payment", { id: view.id, action: "seen" });
  } catch {
    // Another page took it, whose acknowledgement says so; or the store could not take it yet.
    schedule_poll();
    return false;
  }
  if (!view.taken) {
    const copy = as_copy(view.copy) ?? { method: view.method as PaymentMethod, lines: [], total: view.amount, discount: 0, taxRate: store().taxRate, customerId: null, cashier: null };
    await print_local_receipt(copy, run.start?.quickReceipt ?? true);
  }
  tell_recorded(view, run.start !== null);
  return true;
}

// An answer the desk refused: its text, and the page's clock when the refusal came.
export interface AnswerRefused {
  at: Date;
  text: string;
}

// The question's buttons: the cashier's answer, then the payment as it stands after it.
// Answers the refusal, if the desk refused it.
export async function answer_payment(action: QuestionAnswer): Promise<AnswerRefused | null> {
  const run = store().payment;
  if (!run?.view || run.busy) return null;
  store().setPaymentBusy(true);
  let refused: AnswerRefused | null = null;
  try {
    await invoke_command("resolve_payment", { id: run.view.id, action });
  } catch (err) {
    // A failed recording is in the payment's view, which the question shows.
    console.error("Ödeme sonuçlandırılamadı:", err);
    refused = { at: new Date(), text: error_text(err) };
  }
  // Until the payment as the answer left it has been read.
  await follow();
  store().setPaymentBusy(false);
  return refused;
}

// The counter opened: an unfinished payment comes before anything else.
export async function resume_payment(): Promise<void> {
  await listen();
  await follow();
}

// The shell's check after a sign-in: an unfinished payment opens the counter, where its
// question waits.
export async function payment_start_module(): Promise<string | null> {
  return (await invoke_command<PaymentView | null>("get_open_payment")) ? "pos" : null;
}

// Starts the payment and answers whether it started; the page follows it from there.
export async function run_payment(method: PaymentMethod, quick: boolean): Promise<PaymentStart> {
  const s = store();
  if (s.payment !== null) return "busy";
  if (s.basket.length === 0) return "empty";
  if (method === "ACCOUNT" && !s.selectedCustomerId) return "needs_customer";
  const copy = s.beginPayment(method, quick);
  if (!copy) return "busy";
  try {
    await listen();
    store().takeView(await invoke_command<PaymentView>("start_payment", { sale: sale_request(copy), copy }));
  } catch (err) {
    // Refused before the terminal was asked; or another payment is unfinished, which is then
    // followed in this one's place.
    console.error("POS terminal error:", err);
    store().endPayment();
    await follow();
    if (!store().payment) void show_error("Ödeme Hatası", error_text(err));
    return "started";
  }
  void follow();
  return "started";
}

// Forgets how this page follows the desk; for tests, which give each case a bridge of its own.
export function reset_payment_follower(): void {
  if (follower.poll !== null) clearTimeout(follower.poll);
  Object.assign(follower, { reading: null, again: false, poll: null, listening: null });
}
