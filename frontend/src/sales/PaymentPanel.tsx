import { Banknote, CreditCard, UserRound } from "lucide-react";
import Modal from "../common/Modal";
import type { Customer } from "../common/records";
import { useBasketStore, type PaymentMethod } from "./basket_store";
import { money } from "./money";
import TerminalWait from "./TerminalWait";

const METHODS: ReadonlyArray<{ method: PaymentMethod; label: string; icon: typeof Banknote }> = [
  { method: "CASH", label: "NAKİT", icon: Banknote },
  { method: "CREDIT_CARD", label: "KREDİ KARTI", icon: CreditCard },
  { method: "ACCOUNT", label: "CARİ / BORÇ", icon: UserRound },
];

interface PanelProps {
  method: PaymentMethod;
  customer: Customer | null;
  waiting: number | null;
  onMethod: (method: PaymentMethod) => void;
  onChooseCustomer: () => void;
  onClose: () => void;
  onFinish: (method: PaymentMethod) => void;
}

// "Ödeme Paneli": the amount, the method, and for a sale on account the customer who owes it.
export default function PaymentPanel(props: PanelProps) {
  const open = useBasketStore((s) => s.isPaymentModalOpen);
  return open ? <PanelBody {...props} /> : null;
}

function PanelBody({ method, customer, waiting, onMethod, onChooseCustomer, onClose, onFinish }: PanelProps) {
  const total = useBasketStore((s) => s.total);
  const empty = useBasketStore((s) => s.basket.length === 0);
  // A sale on account needs its customer first.
  const finish = () => (method === "ACCOUNT" && !customer ? onChooseCustomer() : onFinish(method));

  return (
    <Modal open title="Ödeme Paneli" onClose={onClose}>
      <div className="text-center mb-5">
        <div className="text-[11px] font-black tracking-widest text-muted-foreground">Tahsil Edilecek</div>
        <div className="text-4xl font-black tabular-nums" data-testid="panel-amount">
          {money(total)}
        </div>
      </div>
      <div className="grid grid-cols-3 gap-3 mb-4" role="group" aria-label="Ödeme Yöntemi">
        {METHODS.map((m) => (
          <button
            key={m.method}
            type="button"
            aria-pressed={method === m.method}
            className={
              "py-4 rounded-2xl border-2 font-black text-sm flex flex-col items-center gap-2 " +
              (method === m.method ? "border-primary bg-primary/10 text-primary" : "border-border bg-secondary")
            }
            onClick={() => onMethod(m.method)}
          >
            <m.icon size={22} />
            {m.label}
          </button>
        ))}
      </div>
      {method === "ACCOUNT" && (
        <div className="flex items-center justify-between gap-3 mb-4 px-4 py-3 rounded-2xl bg-secondary" data-testid="panel-customer">
          <div className="min-w-0">
            <div className="text-[11px] font-black tracking-widest text-muted-foreground">MÜŞTERİ</div>
            <div className="font-bold truncate">{customer ? customer.name : "Seçilmedi"}</div>
            {customer && <div className="text-xs text-muted-foreground tabular-nums">Bakiye: {money(customer.balance)}</div>}
          </div>
          <button type="button" className="shrink-0 px-4 py-2 rounded-xl bg-card border border-border text-xs font-black" onClick={onChooseCustomer}>
            {customer ? "DEĞİŞTİR" : "MÜŞTERİ SEÇ"}
          </button>
        </div>
      )}
      <div className="flex items-center justify-between gap-3 mb-5">
        <span className="text-sm font-bold">E-Fiş Yazdırılsın mı?</span>
        <div className="flex gap-2">
          <button type="button" className="px-4 py-2 rounded-xl bg-secondary text-xs font-black">
            EVET
          </button>
          <button type="button" className="px-4 py-2 rounded-xl bg-secondary text-xs font-black">
            HAYIR
          </button>
        </div>
      </div>
      {waiting !== null && <TerminalWait amount={waiting} />}
      <button
        type="button"
        className="w-full py-4 rounded-2xl bg-emerald-500 hover:bg-emerald-600 disabled:opacity-40 text-white text-lg font-black"
        disabled={empty || waiting !== null}
        onClick={finish}
      >
        TAHSİLATI BİTİR
      </button>
    </Modal>
  );
}
