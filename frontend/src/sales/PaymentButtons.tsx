import { HandCoins } from "lucide-react";
import { memo } from "react";
import { useBasketStore, usePaymentRunning } from "./basket_store";
import { open_panel, pay } from "./counter_actions";
import { useCounterStore } from "./counter_store";

// The key that pays, as the shortcut map assigns it (nothing while none is assigned).
function KeyMark({ shortcut }: { shortcut: string | undefined }) {
  if (!shortcut) return null;
  return <span className="absolute top-2 right-3 text-[10px] opacity-80">{shortcut.toUpperCase()}</span>;
}

export default memo(function PaymentButtons() {
  const empty = useBasketStore((s) => s.basket.length === 0);
  const running = usePaymentRunning();
  const cashKey = useCounterStore((s) => s.shortcuts?.complete_payment_cash);
  const cardKey = useCounterStore((s) => s.shortcuts?.complete_payment_card);
  const off = empty || running;
  const hint = running ? "Ödeme sürüyor" : undefined;
  return (
    <div className="shrink-0 grid grid-cols-[1fr_1fr_auto] gap-3">
      <button
        className="relative py-4 rounded-2xl bg-emerald-500 hover:bg-emerald-600 disabled:opacity-40 text-white text-xl font-black shadow-lg"
        disabled={off}
        title={hint}
        onClick={() => pay("CASH")}
      >
        NAKİT
        <KeyMark shortcut={cashKey} />
      </button>
      <button
        className="relative py-4 rounded-2xl bg-blue-500 hover:bg-blue-600 disabled:opacity-40 text-white text-xl font-black shadow-lg"
        disabled={off}
        title={hint}
        onClick={() => pay("CREDIT_CARD")}
      >
        KART
        <KeyMark shortcut={cardKey} />
      </button>
      <button
        aria-label="Ödeme Paneli"
        title="Ödeme Paneli"
        className="w-20 rounded-2xl bg-card border border-border hover:border-primary disabled:opacity-40 flex flex-col items-center justify-center gap-1 text-[10px] font-black leading-tight"
        disabled={off}
        onClick={open_panel}
      >
        <HandCoins size={20} className="text-primary" />
        ÖDEME PANELİ
      </button>
    </div>
  );
});
