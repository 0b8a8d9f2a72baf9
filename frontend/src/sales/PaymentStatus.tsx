import { Loader2, Lock } from "lucide-react";
import { useBasketStore } from "./basket_store";
import { money } from "./money";
import { terminal_waiting } from "./payment_types";

// While a payment runs: the terminal's wait with the amount it was sent, or, once it answered,
// that the basket stays as it is until the sale is recorded.
export default function PaymentStatus() {
  const running = useBasketStore((s) => s.payment !== null);
  const waiting = useBasketStore((s) => s.payment !== null && terminal_waiting(s.payment));
  // The amount sent; the basket, frozen, shows it until the native side has answered.
  const amount = useBasketStore((s) => s.payment?.view?.amount ?? s.total);
  if (!running) return null;
  if (waiting) {
    return (
      <div
        role="status"
        data-testid="terminal-wait"
        className="shrink-0 flex items-center gap-3 px-4 py-3 rounded-2xl bg-amber-500/15 text-amber-600 border border-amber-500/30"
      >
        <Loader2 size={18} className="animate-spin shrink-0" />
        <span className="text-sm font-black tracking-wide">TERMİNAL BEKLENİYOR</span>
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
