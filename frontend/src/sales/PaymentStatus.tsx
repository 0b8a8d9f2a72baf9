import { useEffect, useState } from "react";
import { Hourglass, Lock } from "lucide-react";
import { useBasketStore } from "./basket_store";
import { money } from "./money";
import { terminal_waiting, type PaymentView } from "./payment_types";
import { useCounterStore } from "./counter_store";
import { paying_note, retry_note, typing_note } from "./scan_keys";

// The whole seconds the terminal has had the payment, counted on from the view's figure and
// changed once a second (without a GPU a text changed once a second costs next to nothing, where
// a turning icon costs a core); null while the view says nothing of the wait. Each view read
// (every few seconds while the terminal has the amount) sets the count again.
function useWaitedSeconds(view: PaymentView | null): number | null {
  const [shown, setShown] = useState<{ view: PaymentView; seconds: number } | null>(null);
  useEffect(() => {
    if (view?.waited_ms == null) return;
    const asked = performance.now() - view.waited_ms;
    let timer: ReturnType<typeof setTimeout>;
    const next = () => {
      const waited = performance.now() - asked;
      timer = setTimeout(() => {
        setShown({ view, seconds: Math.floor((performance.now() - asked) / 1000) });
        next();
      }, 1000 - (waited % 1000));
    };
    next();
    return () => clearTimeout(timer);
  }, [view]);
  if (view?.waited_ms == null) return null;
  return shown?.view === view ? shown.seconds : Math.floor(view.waited_ms / 1000);
}

// The codes scanned and kept: while a payment runs, entered once it has ended; else waiting behind
// a code whose look-up failed.
function KeptLine({ running }: { running: boolean }) {
  const n = useCounterStore((s) => s.kept.count);
  const stalled = useCounterStore((s) => s.kept.stalled);
  const typing = useCounterStore((s) => s.kept.typing);
  const text = running ? paying_note(n, typing) : stalled ? retry_note(n, typing) : typing_note(typing);
  return text ? (
    <p role="status" data-testid="kept-codes" className="shrink-0 px-4 text-sm font-bold text-amber-600">
      {text}
    </p>
  ) : null;
}

// While a payment runs: the terminal's wait with the amount it was sent, or, once it answered,
// that the basket stays as it is until the sale is recorded; and the codes kept meanwhile.
export default function PaymentStatus() {
  const running = useBasketStore((s) => s.payment !== null);
  return (
    <>
      <RunningStatus />
      <KeptLine running={running} />
    </>
  );
}

function RunningStatus() {
  const running = useBasketStore((s) => s.payment !== null);
  const waiting = useBasketStore((s) => s.payment !== null && terminal_waiting(s.payment));
  const view = useBasketStore((s) => (s.payment !== null && terminal_waiting(s.payment) ? s.payment.view : null));
  // The amount sent; the basket, frozen, shows it until the native side has answered.
  const amount = useBasketStore((s) => s.payment?.view?.amount ?? s.total);
  const seconds = useWaitedSeconds(view);
  if (!running) return null;
  if (waiting) {
    const bound = view?.reply_bound_ms == null ? null : Math.ceil(view.reply_bound_ms / 1000);
    // The terminal may still be connecting when the reply's bound starts: the count stops there.
    const count = seconds === null || bound === null ? "" : ` · ${Math.min(seconds, bound)} / ${bound} sn`;
    return (
      <div
        role="status"
        data-testid="terminal-wait"
        className="shrink-0 flex items-center gap-3 px-4 py-3 rounded-2xl bg-amber-500/15 text-amber-600 border border-amber-500/30"
      >
        <Hourglass size={18} className="shrink-0" aria-hidden />
        <span className="text-sm font-black tracking-wide tabular-nums">TERMİNAL BEKLENİYOR{count}</span>
        <span className="ml-auto text-lg font-black tabular-nums">{money(amount)}</span>
      </div>
    );
  }
  return (
    <div role="status" data-testid="payment-running" className="shrink-0 flex items-center gap-3 px-4 py-3 rounded-2xl bg-secondary text-muted-foreground">
      <Lock size={16} className="shrink-0" />
      <span className="text-sm font-black tracking-wide">Ödeme sürüyor</span>
      <span className="ml-auto text-lg font-black tabular-nums">{money(amount)}</span>
    </div>
  );
}
