import { AlertTriangle } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { register_page_question, usePageQuestion } from "../common/use_modal_dialog";
import { useBasketStore } from "./basket_store";
import { payment_question_shows } from "./barcode_field";
import { money } from "./money";
import { answer_payment, type AnswerRefused } from "./payment";
import type { PaymentQuestion as Question, QuestionAnswer } from "./payment_types";
import { useCounterStore } from "./counter_store";
import { waiting_note } from "./scan_keys";

interface Choice {
  label: string;
  answer: QuestionAnswer;
  primary?: boolean;
}

interface Shape {
  title: string;
  text: string;
  detail?: string;
  // Why the last answer could not be carried out.
  error?: string;
  choices: Choice[];
  // The button the focus starts on; none: Enter does nothing until the cashier chooses.
  focus: QuestionAnswer | null;
}

// Once the terminal had the request without giving a verdict, only its slip tells whether it
// charged.
const UNKNOWN_TEXT: Record<"ended" | "timeout" | "unknown", string> = {
  ended: "Terminalin yanıtı beklenirken ödeme yarıda kaldı.",
  timeout: "Terminal 90 sn içinde yanıt vermedi.",
  unknown: "Terminalin yanıtı eksik veya bozuk geldi.",
};

// Going on without the terminal records the sale by hand, with the local slip.
const BY_HAND: Choice[] = [
  { label: "İptal", answer: "cancel" },
  { label: "Evet, Devam Et", answer: "record", primary: true },
];

function shape(q: Question): Shape {
  switch (q.kind) {
    case "refused":
      return {
        title: "Ödeme Onaylanmadı",
        text: "Terminal ödemeyi onaylamadı. İşleme manuel (pos cihazı olmadan) devam edilip yerel yazıcıdan bilgi fişi kesilsin mi?",
        detail: q.detail,
        choices: BY_HAND,
        // An Enter pressed unread must end the payment, never record one nobody paid.
        focus: "cancel",
      };
    case "failed":
      return {
        title: "Terminal Bağlantı Hatası",
        text: "Banka POS terminaline ulaşılamadı. İşleme manuel (pos cihazı olmadan) devam edilip yerel yazıcıdan bilgi fişi kesilsin mi?",
        detail: q.detail,
        choices: BY_HAND,
        focus: "cancel",
      };
    case "unknown":
      return {
        title: "Ödeme Sonucu Bilinmiyor",
        text: `${UNKNOWN_TEXT[q.why]} Terminal ${money(q.amount)} tahsil etmiş olabilir: lütfen terminalin fişine bakın.`,
        detail: "Fiş ödemenin alındığını gösteriyorsa satışı kaydedin; göstermiyorsa ödemeyi kapatın.",
        error: q.error ?? undefined,
        choices: [
          { label: "Ödeme Alınmadı", answer: "cancel" },
          { label: "Satışı Kaydet", answer: "record", primary: true },
        ],
        // Either answer may be wrong for this customer: no key chooses one.
        focus: null,
      };
    case "not_recorded":
      return {
        title: "Ödeme Hatası",
        text: `Terminal ${money(q.amount)} tahsil etti, ancak satış kaydedilemedi.`,
        detail: q.error,
        choices: [{ label: "Tekrar Kaydet", answer: "record", primary: true }],
        focus: "record",
      };
  }
}

// "HH:MM:SS" on the page's clock.
function clock_time(at: Date): string {
  return [at.getHours(), at.getMinutes(), at.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
}

// The payment's question is the page's question wherever it shows: the page's keys and dialogs
// give way to it from the moment the payment asks it.
register_page_question(payment_question_shows);

// The payment's questions. Only their own buttons end them: not Escape, a click beside them,
// nor another message, since each answer decides whether a charged card is recorded.
export default function PaymentQuestion() {
  const question = useBasketStore((s) => s.payment?.question ?? null);
  const busy = useBasketStore((s) => s.payment?.busy ?? false);
  return question ? <QuestionBody question={question} busy={busy} /> : null;
}

// While an answer is on its way the buttons take no second one; they keep the focus meanwhile.
function QuestionBody({ question, busy }: { question: Question; busy: boolean }) {
  const s = shape(question);
  const box = useRef<HTMLDivElement>(null);
  const first = useRef<HTMLButtonElement>(null);
  // The codes scanned while it shows, entered once the payment has ended.
  const waiting = waiting_note(useCounterStore((s) => s.kept.count));
  // An answer that failed (refused by the store, a dropped call, a program that is ending) leaves
  // the question as it was: the time of the last failed try tells the cashier that this press
  // was tried, and why it failed. It belongs to the question it answered.
  const [failed, setFailed] = useState<(AnswerRefused & { kind: Question["kind"] }) | null>(null);
  const answer = async (c: Choice) => {
    const kind = question.kind;
    const refused = await answer_payment(c.answer);
    setFailed(refused ? { ...refused, kind } : null);
  };
  const failure = failed?.kind === question.kind ? failed : null;
  // "Ödeme Hatası" shows the store's refusal already: a retry the store refuses failed "too".
  const failure_text = failure && `${clock_time(failure.at)} denemesi ${failure.kind === "not_recorded" ? "de başarısız" : "başarısız"}: ${failure.text}`;
  // Closed over the payment panel, it gives the focus into the panel.
  usePageQuestion();
  useEffect(() => {
    (s.focus ? first.current : box.current)?.focus();
  }, [s.focus]);
  // Tab goes round the buttons. Every other key the page's keyboard has decided already (a scan's
  // are kept for after the question); what it left for the question goes no further.
  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "Tab") {
      const buttons = Array.from(box.current?.querySelectorAll("button") ?? []);
      const i = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const next = buttons[(i + (e.shiftKey ? buttons.length - 1 : 1)) % buttons.length] ?? buttons[0];
      next?.focus();
      e.preventDefault();
    }
    e.stopPropagation();
  };
  return (
    <div className="fixed inset-0 z-[1000] bg-black/60 flex items-center justify-center p-4" data-testid="payment-question">
      <div
        ref={box}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="payment-question-title"
        aria-describedby="payment-question-text"
        tabIndex={-1}
        onKeyDown={onKey}
        className="w-full max-w-lg rounded-3xl bg-card text-foreground border border-border shadow-2xl p-6 outline-none"
      >
        <div className="flex items-center gap-3 mb-3">
          <AlertTriangle className="text-amber-500 shrink-0" size={28} />
          <h2 id="payment-question-title" className="text-xl font-black">
            {s.title}
          </h2>
        </div>
        <p id="payment-question-text" className="text-sm">
          {s.text}
        </p>
        {s.detail ? (
          <p className="mt-3 text-sm font-bold break-words" data-testid="payment-question-detail">
            {s.detail}
          </p>
        ) : null}
        {s.error ? (
          <p className="mt-2 text-sm text-red-500 break-words" data-testid="payment-question-error">
            {s.error}
          </p>
        ) : null}
        {failure_text ? (
          <p className="mt-2 text-sm text-red-500 break-words" role="status" data-testid="payment-question-retry">
            {failure_text}
          </p>
        ) : null}
        {waiting ? (
          <p role="status" className="mt-3 text-sm font-bold text-amber-600" data-testid="kept-codes">
            {waiting}
          </p>
        ) : null}
        <div className="mt-6 flex justify-end gap-3">
          {s.choices.map((c) => (
            <button
              key={c.label}
              ref={c.answer === s.focus ? first : undefined}
              type="button"
              aria-disabled={busy}
              className={"px-6 py-3 rounded-xl font-bold aria-disabled:opacity-60 " + (c.primary ? "bg-blue-500 text-white" : "bg-gray-200 text-gray-700")}
              onClick={() => void answer(c)}
            >
              {c.label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
