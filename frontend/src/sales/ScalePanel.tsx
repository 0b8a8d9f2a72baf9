import { Scale, X } from "lucide-react";
import { memo } from "react";
import { show, useCounterStore } from "./counter_store";
import { net_weight, useScaleStore } from "./scale_store";

// "AĞIRLIK" in the barcode bar: redrawn only when the shown figure changes.
export const WeightBox = memo(function WeightBox() {
  const shown = useScaleStore((s) => (s.isConnected ? net_weight(s).toFixed(3) : "---"));
  return (
    <button className="w-32 shrink-0 rounded-2xl bg-card border border-border px-3 text-left" onClick={() => show("showScalePanel", true)} data-testid="weight-box">
      <div className="text-[10px] font-black tracking-widest text-muted-foreground flex items-center gap-1">
        <Scale size={12} /> AĞIRLIK
      </div>
      <div className="text-xl font-black tabular-nums">{shown}</div>
    </button>
  );
});

// "TERAZİ AYARI": the net and gross weight, the tare and the buttons that set it.
export default function ScalePanel() {
  const open = useCounterStore((s) => s.showScalePanel);
  return open ? <PanelBody /> : null;
}

function PanelBody() {
  const value = useScaleStore((s) => s.weight.value);
  const unit = useScaleStore((s) => s.weight.unit);
  const tare = useScaleStore((s) => s.tare);
  const setTare = useScaleStore((s) => s.setTare);
  const close = () => show("showScalePanel", false);
  return (
    <div className="fixed inset-0 z-50 bg-black/50 flex items-center justify-center" onClick={close}>
      <div className="w-96 rounded-3xl bg-card p-6 shadow-2xl" onClick={(e) => e.stopPropagation()}>
        <div className="flex items-center justify-between mb-4">
          <h3 className="font-black tracking-widest">TERAZİ AYARI</h3>
          <button aria-label="Kapat" onClick={close}>
            <X size={18} />
          </button>
        </div>
        <div className="text-[10px] font-black tracking-widest text-muted-foreground">GÜNCEL AĞIRLIK</div>
        <div className="text-4xl font-black tabular-nums mb-3">
          {(value - tare).toFixed(3)} {unit}
        </div>
        <div className="grid grid-cols-2 gap-3 text-sm mb-4">
          <div className="rounded-xl bg-secondary p-3">
            <div className="text-[10px] font-black text-muted-foreground">BRÜT AĞIRLIK</div>
            <div className="font-black">{value}</div>
          </div>
          <div className="rounded-xl bg-secondary p-3">
            <div className="text-[10px] font-black text-muted-foreground">AKTİF DARA</div>
            <div className="font-black">{tare}</div>
          </div>
        </div>
        <div className="grid grid-cols-2 gap-3">
          <button className="py-3 rounded-xl bg-primary text-white font-black" onClick={() => setTare(value)}>
            DARA AL
          </button>
          <button className="py-3 rounded-xl bg-secondary font-black" onClick={() => setTare(0)}>
            DARAYI SIFIRLA
          </button>
        </div>
      </div>
    </div>
  );
}
