import { Banknote, CreditCard, UserRound } from "lucide-react";
import FitFigure from "../common/FitFigure";
import Modal from "../common/Modal";
import { useBasketStore, usePaymentRunning, type PaymentMethod } from "./basket_store";
import { choose_panel_method, close_panel, focus_barcode, open_customer_search, pay } from "./counter_actions";
import { useCounterStore } from "./counter_store";
import { money } from "./money";
import PaymentStatus from "./PaymentStatus";

const METHODS: ReadonlyArray<{ method: PaymentMethod; label: string; icon: typeof Banknote }> = [
  { method: "CASH", label: "NAKİT", icon: Banknote },
  { method: "CREDIT_CARD", label: "KREDİ KARTI", icon: CreditCard },
  { method: "ACCOUNT", label: "CARİ / BORÇ", icon: UserRound },
];

// "Ödeme Paneli": the amount, the method, and for a sale on account the customer who owes it.
export default function PaymentPanel() {
  const open = useBasketStore((s) => s.isPaymentModalOpen);
  return open ? <PanelBody /> : null;
}

function PanelBody() {
  const method = useBasketStore((s) => s.panelMethod);
  const total = useBasketStore((s) => s.total);
  const empty = useBasketStore((s) => s.basket.length === 0);
  const locked = usePaymentRunning();
  const customerId = useBasketStore((s) => s.selectedCustomerId);
  const customer = useCounterStore((s) => s.customers.find((c) => c.id === customerId) ?? null);
  const hint = locked ? "Ödeme sürüyor" : undefined;
  // A sale on account needs its customer first.
  const finish = () => (method === "ACCOUNT" && !customer ? open_customer_search() : pay(method));

  return (
    <Modal open title="Ödeme Paneli" onClose={close_panel} closable={!locked} fallbackFocus={focus_barcode}>
      <div className="figure-box text-center mb-5">
        <div className="text-[11px] font-black tracking-widest text-muted-foreground">Tahsil Edilecek</div>
        <FitFigure text={money(total)} largest="2.25rem" testId="panel-amount" />
      </div>
      <div className="grid grid-cols-3 gap-3 mb-4" role="group" aria-label="Ödeme Yöntemi">
        {METHODS.map((m) => (
          <button
            key={m.method}
            type="button"
            aria-pressed={method === m.method}
            title={hint}
            disabled={locked}
            className={
              "py-4 rounded-2xl border-2 font-black text-sm flex flex-col items-center gap-2 disabled:opacity-60 " +
              (method === m.method ? "border-primary bg-primary/10 text-primary" : "border-border bg-secondary")
            }
            onClick={() => choose_panel_method(m.method)}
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
          <button
            type="button"
            title={hint}
            disabled={locked}
            className="shrink-0 px-4 py-2 rounded-xl bg-card border border-border text-xs font-black disabled:opacity-40"
            onClick={open_customer_search}
          >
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
      <div className="mb-3 empty:hidden">
        <PaymentStatus />
      </div>
      {/* Never where the focus starts: an Enter pressed at once would end the sale. */}
      <button
        type="button"
        data-dialog-no-autofocus
        className="w-full py-4 rounded-2xl bg-emerald-500 hover:bg-emerald-600 disabled:opacity-40 text-white text-lg font-black"
        title={hint}
        disabled={empty || locked}
        onClick={finish}
      >
        TAHSİLATI BİTİR
      </button>
    </Modal>
  );
}
