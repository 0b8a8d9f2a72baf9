import { ArrowDownLeft, ArrowUpRight, CircleDot, ShoppingBag } from "lucide-react";
import { useEffect, useState } from "react";
import { useModalDialog } from "../common/use_modal_dialog";
import { invoke_command } from "../shell/ipc";
import { balance_view, ledger_amount, ledger_label, ledger_summary, ledger_time, type Customer, type CustomerLedgerEntry, type Tone } from "./customer_logic";
import KindBadge from "./KindBadge";

const CIRCLE: Record<Tone, string> = {
  green: "bg-emerald-500/15 text-emerald-500",
  accent: "bg-primary/15 text-primary",
  red: "bg-red-500/15 text-red-500",
  neutral: "bg-secondary text-muted-foreground",
};
const TEXT: Record<Tone, string> = {
  green: "text-emerald-500",
  accent: "text-primary",
  red: "text-red-500",
  neutral: "text-foreground",
};
const ICON = { PAYMENT: ArrowDownLeft, SALE: ShoppingBag, DEBT: ArrowUpRight } as Record<string, typeof CircleDot>;

export default function CustomerLedgerDialog({ open, customer, onClose }: { open: boolean; customer: Customer | null; onClose: () => void }) {
  const [entries, setEntries] = useState<CustomerLedgerEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const dialog = useModalDialog<HTMLElement>(open && customer !== null, onClose);

  useEffect(() => {
    if (!open || !customer) return;
    let live = true;
    setLoading(true);
    invoke_command<CustomerLedgerEntry[]>("get_customer_ledger", { id: customer.id })
      .then((list) => live && setEntries(list))
      .catch((err) => console.error("Cari hareketler alınamadı:", err))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [open, customer]);

  if (!open || !customer) return null;
  const bal = balance_view(customer.balance);
  const sum = ledger_summary(entries);

  return (
    <div className="fixed inset-0 z-50 flex justify-end">
      <div className="absolute inset-0 bg-black/60 backdrop-blur-sm" data-testid="ledger-backdrop" onClick={onClose} />
      {/* Named by the customer and what the panel lists. */}
      <aside {...dialog.props} aria-labelledby={`${dialog.titleId} ${dialog.titleId}-what`} className="relative w-full max-w-xl h-full flex flex-col bg-card text-foreground border-l border-border shadow-2xl outline-none">
        <header className="p-6 border-b border-border">
          <div className="space-y-2">
            <div className="flex items-center gap-2">
              <KindBadge kind={customer.kind} />
              <h2 id={dialog.titleId} className="text-xl font-black">
                {customer.name}
              </h2>
            </div>
            <div id={`${dialog.titleId}-what`} className="text-xs font-bold tracking-widest text-muted-foreground">
              Cari Hareket Kayıtları
            </div>
            <span className={"inline-block px-3 py-1 rounded-lg text-xs font-black " + (bal.owes ? "bg-red-500/15 text-red-500" : "bg-emerald-500/15 text-emerald-500")}>
              BAKİYE: {bal.text} {bal.owes ? "BORÇ" : "ALACAK"}
            </span>
          </div>
        </header>

        <div className="px-6 py-3 border-b border-border flex flex-wrap gap-x-6 gap-y-1 text-xs font-bold" data-testid="ledger-summary">
          <span>Toplam {sum.count} Hareket</span>
          <span className="text-emerald-500">Tahsilatlar: ₺{sum.payments}</span>
          <span className="text-red-500">Satışlar: ₺{sum.sales}</span>
        </div>

        <div className="flex-1 overflow-y-auto p-6 space-y-3">
          {loading && <p className="text-center text-sm text-muted-foreground py-10">Kayıtlar yükleniyor...</p>}
          {!loading && entries.length === 0 && <p className="text-center text-sm text-muted-foreground py-10">Henüz bir hareket kaydı bulunmuyor.</p>}
          {!loading &&
            entries.map((e) => {
              const label = ledger_label(e.kind);
              const amount = ledger_amount(e);
              const Icon = ICON[e.kind] ?? CircleDot;
              return (
                <div key={e.id} className="flex items-center gap-4 p-4 rounded-2xl bg-secondary/50" data-testid="ledger-entry">
                  <div className={"w-10 h-10 rounded-full flex items-center justify-center " + CIRCLE[label.tone]}>
                    <Icon size={18} />
                  </div>
                  <div className="flex-1 min-w-0">
                    <div className="flex items-center gap-2">
                      <span className={"text-xs font-black tracking-widest " + TEXT[label.tone]}>{label.label}</span>
                      <span className="text-[11px] text-muted-foreground">{ledger_time(e.created_at)}</span>
                    </div>
                    <div className="text-sm truncate">{e.notes || "Açıklama belirtilmemiş"}</div>
                  </div>
                  <div className={"font-black tabular-nums whitespace-nowrap " + TEXT[amount.tone]}>{amount.text}</div>
                </div>
              );
            })}
        </div>

        <footer className="p-6 border-t border-border flex items-center justify-between gap-4">
          <span className="text-[11px] text-muted-foreground">* Satışlar otomatik, tahsilatlar manuel olarak işlenir.</span>
          <button className="px-6 py-3 rounded-xl bg-secondary font-black" onClick={onClose}>
            Kapat
          </button>
        </footer>
      </aside>
    </div>
  );
}
