import { AlertTriangle, History, Loader2, Plus, Settings2, Trash2, Users, Wallet, type LucideIcon } from "lucide-react";
import { memo, useCallback, useMemo, useState } from "react";
import FitFigure from "../common/FitFigure";
import { lira } from "../common/format";
import { EmptyText, ListPanel, SearchBar } from "../common/ListPanel";
import { useRecords } from "../common/use_records";
import { VirtualTable, type Column } from "../common/VirtualTable";
import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import CustomerForm from "./CustomerForm";
import CustomerLedgerDialog from "./CustomerLedgerDialog";
import CustomerPaymentDialog from "./CustomerPaymentDialog";
import { balance_view, customer_cards, customer_matches, type Customer } from "./customer_logic";
import KindBadge from "./KindBadge";

type Scheme = "blue" | "emerald" | "red";
const SCHEMES: Record<Scheme, string> = {
  blue: "bg-blue-500/10 text-blue-500",
  emerald: "bg-emerald-500/10 text-emerald-500",
  red: "bg-red-500/10 text-red-500",
};

function SummaryCard({ title, value, icon: Icon, scheme }: { title: string; value: string | number; icon: LucideIcon; scheme: Scheme }) {
  return (
    <div className="rounded-3xl bg-card border border-border p-4 2xl:p-5 flex items-center gap-3 2xl:gap-4 shadow-sm" data-testid="crm-card">
      <div className={"w-10 h-10 2xl:w-12 2xl:h-12 shrink-0 rounded-2xl flex items-center justify-center " + SCHEMES[scheme]}>
        <Icon size={22} />
      </div>
      <div className="figure-box flex-1">
        <div className="text-[11px] font-black tracking-widest text-muted-foreground">{title}</div>
        <FitFigure text={String(value)} className={scheme === "blue" ? "" : SCHEMES[scheme].split(" ")[1]} />
      </div>
    </div>
  );
}

function RowButton({ label, icon: Icon, danger = false, onClick }: { label: string; icon: LucideIcon; danger?: boolean; onClick: () => void }) {
  return (
    <button title={label} aria-label={label} className={"p-2 rounded-lg hover:bg-secondary " + (danger ? "text-red-500" : "")} onClick={onClick}>
      <Icon size={16} />
    </button>
  );
}

const FormDialog = memo(CustomerForm);
const PaymentDialog = memo(CustomerPaymentDialog);
const LedgerDialog = memo(CustomerLedgerDialog);
const customerKey = (c: Customer) => c.id;
const readFailed = (err: unknown) => console.error("Müşteriler alınamadı:", err);

export default function CrmScreen() {
  const { list: customers, loading, load } = useRecords<Customer>("get_customers", readFailed);
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<Customer | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [paymentOpen, setPaymentOpen] = useState(false);
  const [ledgerOpen, setLedgerOpen] = useState(false);

  const open = useCallback((c: Customer | null, which: (v: boolean) => void) => {
    setChosen(c);
    which(true);
  }, []);

  const remove = useCallback(
    async (c: Customer) => {
      const r = await ask_confirm("Müşteriyi Sil", `"${c.name}" isimli müşteriyi ve tüm cari geçmişini silmek istediğinize emin misiniz?`);
      if (!r.isConfirmed) return;
      try {
        await invoke_command("delete_customer", { id: c.id });
        void show_success("Başarılı", "Müşteri kaydı silindi.");
        await load();
      } catch (err) {
        void show_error("Hata", error_text(err));
      }
    },
    [load],
  );

  const cards = useMemo(() => customer_cards(customers), [customers]);
  const shown = useMemo(() => customers.filter((c) => customer_matches(c, search)), [customers, search]);
  const reload = useCallback(() => void load(), [load]);
  const closeForm = useCallback(() => setFormOpen(false), []);
  const closePayment = useCallback(() => setPaymentOpen(false), []);
  const closeLedger = useCallback(() => setLedgerOpen(false), []);

  const columns = useMemo<Column<Customer>[]>(
    () => [
      {
        label: "Müşteri Tanımı",
        width: "minmax(0, 2fr)",
        className: "px-4 py-3",
        cell: (c) => (
          <div className="flex items-center gap-3">
            <KindBadge kind={c.kind} />
            <div className="min-w-0">
              <div className="font-bold truncate">{c.name}</div>
              <div className="text-[11px] font-mono text-muted-foreground">{c.tax_id || "VERGİ NO YOK"}</div>
            </div>
          </div>
        ),
      },
      {
        label: "İletişim",
        width: "minmax(0, 1.5fr)",
        className: "text-xs",
        cell: (c) => (
          <>
            {c.phone && <div>{c.phone}</div>}
            {c.email && <div className="text-muted-foreground truncate">{c.email}</div>}
          </>
        ),
      },
      {
        label: "Bakiye Durumu",
        width: "minmax(0, 1fr)",
        cell: (c) => {
          const bal = balance_view(c.balance);
          return (
            <>
              <div className={"font-black tabular-nums " + (bal.owes ? "text-red-500" : "text-emerald-500")}>{bal.text}</div>
              <div className={"text-[10px] font-black tracking-widest " + (bal.owes ? "text-red-500" : "text-emerald-500")}>{bal.owes ? "BORÇLU" : "ALACAKLI"}</div>
            </>
          );
        },
      },
      {
        label: "İşlemler",
        width: "11rem",
        className: "text-right px-4 whitespace-nowrap",
        cell: (c) => (
          <>
            <RowButton label="Cari Hareketler" icon={History} onClick={() => open(c, setLedgerOpen)} />
            <RowButton label="Müşteri Ayarları" icon={Settings2} onClick={() => open(c, setFormOpen)} />
            <RowButton label="Tahsilat / Ödeme" icon={Wallet} onClick={() => open(c, setPaymentOpen)} />
            <RowButton label="Sil" icon={Trash2} danger onClick={() => void remove(c)} />
          </>
        ),
      },
    ],
    [open, remove],
  );

  const placeholder = loading ? (
    <div className="py-10">
      <Loader2 size={24} className="animate-spin mx-auto text-primary" aria-label="Yükleniyor" />
    </div>
  ) : shown.length === 0 ? (
    <EmptyText>Müşteri bulunamadı.</EmptyText>
  ) : undefined;

  return (
    <div className="min-h-full flex flex-col gap-6 text-foreground" data-testid="crm-screen">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-3xl font-black">Müşteri İlişkileri (CRM)</h1>
          <p className="text-muted-foreground text-sm">Müşteri portföyü ve cari hesap takibi</p>
        </div>
        <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center gap-2" onClick={() => open(null, setFormOpen)}>
          <Plus size={16} /> Yeni Müşteri Ekle
        </button>
      </div>

      <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
        <SummaryCard title="Toplam Müşteri" value={cards.count} icon={Users} scheme="blue" />
        <SummaryCard title="Toplam Alacak" value={lira(cards.receivable)} icon={Wallet} scheme="emerald" />
        <SummaryCard title="Riskli Müşteriler" value={cards.risky} icon={AlertTriangle} scheme="red" />
      </div>

      <ListPanel>
        <SearchBar placeholder="Müşteri adı veya vergi no ile ara..." value={search} onChange={setSearch} takesCodes />
        <VirtualTable
          rows={shown}
          rowKey={customerKey}
          columns={columns}
          label="Müşteriler"
          estimateRowHeight={65}
          rowTestId="customer-row"
          rowClassName="hover:bg-secondary/40"
          placeholder={placeholder}
        />
      </ListPanel>

      <FormDialog open={formOpen} customer={chosen} onClose={closeForm} onSaved={reload} />
      <PaymentDialog open={paymentOpen} customer={chosen} onClose={closePayment} onSaved={reload} />
      <LedgerDialog open={ledgerOpen} customer={chosen} onClose={closeLedger} />
    </div>
  );
}
