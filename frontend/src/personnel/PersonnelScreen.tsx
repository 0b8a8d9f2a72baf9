import { Briefcase, History, Plus, Search, Trash2, UserCheck, Users, Wallet, type LucideIcon } from "lucide-react";
import { memo, useCallback, useMemo, useState } from "react";
import FitFigure from "../common/FitFigure";
import { initials } from "../common/format";
import { useRecords } from "../common/use_records";
import { VirtualCardGrid } from "../common/VirtualList";
import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import PaymentHistoryDialog from "./PaymentHistoryDialog";
import PersonnelForm from "./PersonnelForm";
import PersonnelPaymentDialog from "./PersonnelPaymentDialog";
import { matches_personnel, salary_text, salary_total, type Personnel } from "./personnel_logic";

type Open = "form" | "payment" | "history" | null;

function SummaryCard({ title, value, note, icon: Icon, tone }: { title: string; value: string; note?: string; icon: LucideIcon; tone: string }) {
  return (
    <div className="rounded-3xl bg-card border border-border p-4 2xl:p-5 flex items-center gap-3 2xl:gap-4 shadow-sm" data-testid="summary-card">
      <div className={"w-10 h-10 2xl:w-12 2xl:h-12 shrink-0 rounded-2xl flex items-center justify-center " + tone}>
        <Icon size={22} />
      </div>
      <div className="figure-box flex-1">
        <div className="text-[11px] font-black tracking-widest text-muted-foreground">{title}</div>
        <FitFigure text={value} measure={note ? value + " " + note : value}>
          {note && <span className="ml-2 text-sm text-emerald-500">{note}</span>}
        </FitFigure>
      </div>
    </div>
  );
}

const FormDialog = memo(PersonnelForm);
const PaymentDialog = memo(PersonnelPaymentDialog);
const HistoryDialog = memo(PaymentHistoryDialog);
const readFailed = (err: unknown) => void show_error("Hata", "Personel listesi yüklenemedi: " + error_text(err));
const personKey = (p: Personnel) => p.id;
const personnelColumns = (width: number) => (width >= 900 ? 3 : width >= 560 ? 2 : 1);

export default function PersonnelScreen() {
  const { list, loading, load } = useRecords<Personnel>("get_personnel", readFailed);
  const [search, setSearch] = useState("");
  const [open, setOpen] = useState<Open>(null);
  const [chosen, setChosen] = useState<Personnel | null>(null);

  const openFor = useCallback((which: Open, p: Personnel | null) => {
    setChosen(p);
    setOpen(which);
  }, []);
  const close = useCallback(() => setOpen(null), []);
  const reload = useCallback(() => void load(), [load]);

  const remove = useCallback(
    async (p: Personnel) => {
      const r = await ask_confirm("Personeli Sil", `"${p.full_name}" isimli personel silinecek. Emin misiniz?`, "Evet, Sil");
      if (!r.isConfirmed) return;
      try {
        await invoke_command("delete_personnel", { id: p.id });
        void show_success("Silindi", "Personel kaydı silindi.");
      } catch (err) {
        // An employee with payments is kept by the foreign key; the card simply stays.
        console.error("Personel silinemedi:", err);
      }
      await load();
    },
    [load],
  );

  const shown = useMemo(() => list.filter((p) => matches_personnel(p, search)), [list, search]);
  const total = useMemo(() => salary_total(list), [list]);

  const renderCard = useCallback(
    (p: Personnel) => (
      <div
        data-testid="personnel-card"
        className="relative rounded-3xl border border-border bg-background p-5 cursor-pointer hover:border-primary transition-colors"
        onClick={() => openFor("form", p)}
      >
        <button
          aria-label="Sil"
          title="Sil"
          className="absolute top-4 right-4 p-2 rounded-xl text-muted-foreground hover:bg-red-500/10 hover:text-red-500"
          onClick={(e) => {
            e.stopPropagation();
            void remove(p);
          }}
        >
          <Trash2 size={16} />
        </button>
        <div className="flex items-center gap-4">
          <div className="w-12 h-12 rounded-2xl bg-primary/10 text-primary flex items-center justify-center font-black" data-testid="personnel-initials">
            {initials(p.full_name)}
          </div>
          <div className="min-w-0">
            <div className="font-black truncate">{p.full_name}</div>
            <div className="text-sm text-muted-foreground flex items-center gap-1">
              <Briefcase size={12} /> {p.role}
            </div>
          </div>
        </div>
        <div className="mt-4 flex items-center justify-between text-sm">
          <span className="text-muted-foreground font-bold">Maaş</span>
          <span className="font-black tabular-nums" data-testid="personnel-salary">
            {salary_text(p.salary)}
          </span>
        </div>
        <div className="mt-4 grid grid-cols-2 gap-2">
          <button
            className="py-2 rounded-xl bg-emerald-500/10 text-emerald-600 font-black text-xs flex items-center justify-center gap-1"
            onClick={(e) => {
              e.stopPropagation();
              openFor("payment", p);
            }}
          >
            <Wallet size={14} /> ÖDEME YAP
          </button>
          <button
            className="py-2 rounded-xl bg-secondary font-black text-xs flex items-center justify-center gap-1"
            onClick={(e) => {
              e.stopPropagation();
              openFor("history", p);
            }}
          >
            <History size={14} /> GEÇMİŞ
          </button>
        </div>
      </div>
    ),
    [openFor, remove],
  );

  return (
    <div className="min-h-full flex flex-col gap-6 text-foreground" data-testid="personnel-screen">
      <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
        <SummaryCard title="Toplam Personel" value={String(list.length)} icon={Users} tone="bg-blue-500/10 text-blue-500" />
        <SummaryCard title="Aktif Çalışan" value={String(list.length)} note="%100" icon={UserCheck} tone="bg-emerald-500/10 text-emerald-500" />
        <SummaryCard title="Toplam Maaş Gideri" value={salary_text(total)} icon={Wallet} tone="bg-purple-500/10 text-purple-500" />
      </div>

      <div className="grow basis-0 min-h-[28rem] rounded-3xl bg-card border border-border p-6 shadow-sm flex flex-col gap-5">
        <div className="flex flex-wrap items-center justify-between gap-4">
          <h2 className="text-xl font-black">Personel Listesi</h2>
          <div className="flex gap-3">
            <div className="relative">
              <Search size={16} className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground" />
              <input
                className="pl-9 pr-4 py-3 rounded-2xl bg-secondary border border-border outline-none focus:ring-2 focus:ring-primary text-sm w-64"
                placeholder="Personel ara..."
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
            </div>
            <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center gap-2" onClick={() => openFor("form", null)}>
              <Plus size={16} /> YENİ ÇALIŞAN
            </button>
          </div>
        </div>

        {loading ? (
          <div className="py-16 text-center text-muted-foreground font-bold">Yükleniyor...</div>
        ) : shown.length === 0 ? (
          <div className="py-16 text-center space-y-4 text-muted-foreground">
            {search !== "" ? (
              <p className="font-bold">Arama sonucu bulunamadı.</p>
            ) : (
              <>
                <p className="font-bold">Henüz çalışan kaydı bulunmuyor.</p>
                <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm" onClick={() => openFor("form", null)}>
                  İlk Çalışanı Ekle
                </button>
              </>
            )}
          </div>
        ) : (
          <VirtualCardGrid items={shown} itemKey={personKey} renderCard={renderCard} columnsFor={personnelColumns} estimateRowHeight={206} label="Personel Listesi" />
        )}
      </div>

      <FormDialog open={open === "form"} personnel={chosen} onClose={close} onSaved={reload} />
      <PaymentDialog open={open === "payment"} personnel={chosen} onClose={close} onSaved={reload} />
      <HistoryDialog open={open === "history"} personnel={chosen} onClose={close} />
    </div>
  );
}
