import { Keyboard, Loader2, Search } from "lucide-react";
import { memo, useEffect } from "react";
import { usePaymentRunning } from "./basket_store";
import { register_barcode_field, show_in_field } from "./barcode_field";
import { enter_field_code } from "./counter_actions";
import { set_barcode, toggle, useCounterStore } from "./counter_store";
import { moment_of } from "./scale_store";
import { WeightBox } from "./ScalePanel";

// The field holds the typed text itself and the store follows it, so a keystroke redraws nothing:
// a text the store is given from elsewhere (a code entered, a code typed behind a panel) is
// written into the field. While the counter keeps keys (a payment, a look-up), the code typed in
// it is kept, not typed into it, and shows beside the kept count; an Enter on its old text says
// that nothing can be added yet.
const BarcodeField = memo(function BarcodeField() {
  useEffect(() => useCounterStore.subscribe((s) => show_in_field(s.barcode)), []);
  const searching = useCounterStore((s) => s.searching);
  const running = usePaymentRunning();
  return (
    <div className="flex-1 min-w-0 relative">
      <Search className="absolute left-3.5 top-1/2 -translate-y-1/2 text-muted-foreground" size={20} />
      <input
        ref={register_barcode_field}
        aria-label="Barkod"
        inputMode="decimal"
        autoFocus
        defaultValue={useCounterStore.getState().barcode}
        title={running ? "Ödeme sürüyor" : undefined}
        onChange={(e) => set_barcode(e.target.value)}
        onKeyDown={(e) => {
          // A held Enter looks the code up once.
          if (e.key === "Enter" && !e.repeat) void enter_field_code(moment_of(e.nativeEvent));
        }}
        placeholder="BARKOD VEYA ÜRÜN ARA..."
        className="w-full h-14 pl-11 pr-10 rounded-2xl bg-card border border-border text-lg font-bold tracking-wide placeholder:text-sm placeholder:tracking-normal outline-none focus:ring-2 focus:ring-primary"
      />
      {searching && <Loader2 className="absolute right-4 top-1/2 -translate-y-1/2 animate-spin text-primary" size={20} />}
    </div>
  );
});

const KeypadToggle = memo(function KeypadToggle() {
  const open = useCounterStore((s) => s.showKeypad);
  return (
    <button
      aria-label="Tuş Takımı"
      className={"w-14 shrink-0 rounded-2xl border border-border flex items-center justify-center " + (open ? "bg-primary text-white" : "bg-card")}
      onClick={() => toggle("showKeypad")}
    >
      <Keyboard size={22} />
    </button>
  );
});

export default function BarcodeBar() {
  return (
    <div className="shrink-0 flex gap-3 items-stretch">
      <BarcodeField />
      <KeypadToggle />
      <WeightBox />
    </div>
  );
}
