// The shapes of a counter payment that the basket store and the payment follower share.
import type { Product } from "../common/records";

export interface BasketLine extends Product {
  quantity: number;
  finalUnitPrice: number;
  total: number;
}

// "ACCOUNT": nothing is taken now; the sale goes on the chosen customer's account.
export type PaymentMethod = "CASH" | "CREDIT_CARD" | "ACCOUNT";

export type Cashier = { id?: string; branch_id?: string | null };

// What a payment charges and records, taken when it starts; the live basket is frozen until it
// ends, and only this copy is sent.
export interface PaymentCopy {
  method: PaymentMethod;
  lines: BasketLine[];
  total: number;
  discount: number;
  taxRate: number;
  // Only a sale on account names its customer.
  customerId: string | null;
  // Who rang the sale up: a sign-out or another cashier's sign-in before the terminal answers
  // does not move the sale to somebody else.
  cashier: Cashier | null;
}

// The native payment as get_open_payment answers it.
export interface PaymentView {
  id: string;
  state: "asked" | "approved" | "refused" | "recorded";
  waiting: boolean;
  method: string;
  amount: number;
  outcome: "approved" | "refused" | "timeout" | "unknown" | "failed" | "none" | null;
  message: string | null;
  reply: string | null;
  taken: boolean;
  error: string | null;
  sale_id: string | null;
  copy: unknown;
  created_at: string;
  // While the terminal has it: how long ago it was asked, and how long its answer is waited for.
  waited_ms: number | null;
  reply_bound_ms: number | null;
}

// What the cashier is asked while a payment waits for an answer only they can give.
export type PaymentQuestion =
  // The terminal refused: go on without it, or stop.
  | { kind: "refused"; amount: number; detail: string }
  // The terminal could not be reached or could not take the request: go on without it, or stop.
  | { kind: "failed"; amount: number; detail: string }
  // The terminal had the request and gave no verdict: the wait broke off ("ended"),
  // it said nothing within the bound ("timeout"), or its reply was cut or broken ("unknown").
  // Only its slip tells what happened.
  // `error`: why the last "Satışı Kaydet" could not record it.
  | { kind: "unknown"; amount: number; why: "ended" | "timeout" | "unknown"; error: string | null }
  // The terminal took the money and the sale could not be recorded yet.
  | { kind: "not_recorded"; amount: number; error: string };

export type QuestionAnswer = "record" | "cancel";

// The one payment of the page, from the press until the sale is recorded or the payment ends
// without one.
export interface PaymentRun {
  // The native payment as last read; null while start_payment has not answered.
  view: PaymentView | null;
  // What the cashier must answer, derived from `view` whenever it changes.
  question: PaymentQuestion | null;
  // Set when this page started the payment: it then shows the terminal's answer with the sale's
  // success and prints as the quick-receipt switch stood at the press.
  start: { method: PaymentMethod; quickReceipt: boolean } | null;
  // The cashier's answer is on its way, until the payment as it left it has been read.
  busy: boolean;
}

// A copy stored by this page's code; anything else is not taken into the basket.
export function as_copy(value: unknown): PaymentCopy | null {
  const c = value as PaymentCopy | null;
  if (!c || typeof c !== "object" || !Array.isArray(c.lines) || typeof c.total !== "number") return null;
  return c;
}

// Whether the terminal has the amount and has not answered yet. Before start_payment answers,
// every method but a sale on account is on its way to the terminal.
export function terminal_waiting(run: PaymentRun): boolean {
  if (run.view) return run.view.state === "asked" && run.view.waiting;
  return run.start?.method !== "ACCOUNT";
}

// The question a payment in this state asks, or none while it waits or once it is recorded.
export function question_of(v: PaymentView): PaymentQuestion | null {
  switch (v.state) {
    case "asked":
      return v.waiting ? null : { kind: "unknown", amount: v.amount, why: "ended", error: v.error };
    case "approved":
      return { kind: "not_recorded", amount: v.amount, error: v.error ?? "" };
    case "refused":
      if (v.outcome === "timeout" || v.outcome === "unknown") return { kind: "unknown", amount: v.amount, why: v.outcome, error: v.error };
      // A recording by hand that failed is shown in place of what the terminal did.
      if (v.outcome === "refused") return { kind: "refused", amount: v.amount, detail: v.error ?? "Terminal yanıtı: " + (v.reply ?? "") };
      return { kind: "failed", amount: v.amount, detail: v.error ?? v.message ?? "" };
    case "recorded":
      return null;
  }
}
