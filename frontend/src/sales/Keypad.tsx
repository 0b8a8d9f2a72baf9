import { memo } from "react";
import { usePaymentRunning } from "./basket_store";
import { enter_barcode } from "./counter_actions";
import { moment_of, scale_moment } from "./scale_store";
import { set_barcode, useCounterStore } from "./counter_store";

const KEYS = ["7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ".", "⌫"];

function press(k: string): void {
  set_barcode((t) => (k === "⌫" ? t.slice(0, -1) : t + k));
}

// The on-screen keypad that writes into the barcode field.
export default memo(function Keypad() {
  const open = useCounterStore((s) => s.showKeypad);
  const running = usePaymentRunning();
  if (!open) return null;
  return (
    <div className="shrink-0 grid grid-cols-3 gap-2 p-3 rounded-2xl bg-card border border-border">
      {KEYS.map((k) => (
        <button key={k} disabled={running} className="py-2 rounded-xl bg-secondary text-xl font-black disabled:opacity-40" onClick={() => press(k)}>
          {k}
        </button>
      ))}
      <button disabled={running} className="py-2 rounded-xl bg-red-500/10 text-red-500 font-black disabled:opacity-40" onClick={() => set_barcode("")}>
        TEMİZLE
      </button>
      <button disabled={running} className="col-span-2 py-2 rounded-xl bg-primary text-white font-black disabled:opacity-40" onClick={(e) => void enter_barcode(scale_moment(moment_of(e.nativeEvent)))}>
        GİRİŞ (OK)
      </button>
    </div>
  );
});
