import { Building2, Pencil, Plus, Search, Trash2, Truck, Wallet } from "lucide-react";
import { memo, useCallback, useMemo, useRef, useState } from "react";
import { useRecords } from "../common/use_records";
import { VirtualCardGrid } from "../common/VirtualList";
import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { useCodeSearch } from "../shell/keyboard";
import SupplierForm from "./SupplierForm";
import SupplierLedgerDialog from "./SupplierLedgerDialog";
import { card_balance, supplier_matches, total_debt_text, type Supplier } from "./supplier_logic";

const FormDialog = memo(SupplierForm);
const LedgerDialog = memo(SupplierLedgerDialog);
const readFailed = (err: unknown) => void show_error("Hata", "Tedarikçi listesi yüklenemedi: " + error_text(err));
const supplierKey = (s: Supplier) => s.id;
const supplierColumns = (width: number) => (width >= 760 ? 2 : 1);

export default function SuppliersScreen() {
  const { list: suppliers, loading, load } = useRecords<Supplier>("get_suppliers", readFailed);
  const [search, setSearch] = useState("");
  // A code scanned on the screen's controls lands in the search.
  const searchRef = useRef<HTMLInputElement>(null);
  useCodeSearch(searchRef, setSearch);
  const [chosen, setChosen] = useState<Supplier | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [ledgerOpen, setLedgerOpen] = useState(false);

  const openForm = useCallback((s: Supplier | null) => {
    setChosen(s);
    setFormOpen(true);
  }, []);
  const openLedger = useCallback((s: Supplier) => {
    setChosen(s);
    setLedgerOpen(true);
  }, []);

  const remove = useCallback(
    async (s: Supplier) => {
      const r = await ask_confirm("Sil", `"${s.company_name}" silinecek. Emin misiniz?`, "Evet, Sil");
      if (!r.isConfirmed) return;
      try {
        await invoke_command("delete_supplier", { id: s.id });
        void show_success("Silindi", "Tedarikçi kaydı silindi.");
      } catch (err) {
        // A supplier with history stays; the list below shows it still there.
        console.error("Tedarikçi silinemedi:", err);
      }
      await load();
    },
    [load],
  );

  const shown = useMemo(() => suppliers.filter((s) => supplier_matches(s, search)), [suppliers, search]);
  const reload = useCallback(() => void load(), [load]);
  const closeForm = useCallback(() => setFormOpen(false), []);
  const closeLedger = useCallback(() => setLedgerOpen(false), []);

  const renderCard = useCallback(
    (s: Supplier) => {
      const bal = card_balance(s);
      return (
        <div className="rounded-3xl bg-card border border-border p-5 flex items-center gap-4 shadow-sm" data-testid="supplier-card">
          <div className="w-12 h-12 rounded-2xl bg-secondary flex items-center justify-center text-muted-foreground">
            <Building2 size={22} />
          </div>
          <div className="flex-1 min-w-0">
            <div className="font-black truncate">{s.company_name}</div>
            <div className="text-sm text-muted-foreground truncate">{s.contact_name || "—"}</div>
            {s.category && <span className="inline-block mt-1 px-2 py-0.5 rounded-md bg-primary/15 text-primary text-[10px] font-bold">{s.category}</span>}
          </div>
          <button className="text-right px-4 py-2 rounded-2xl hover:bg-secondary" title="Cari Hareketler" onClick={() => openLedger(s)}>
            <div className="text-[10px] font-black tracking-widest text-muted-foreground">Bakiye</div>
            <div className={"font-black tabular-nums " + (bal.owed ? "text-red-500" : "text-emerald-500")} data-testid="supplier-balance">
              {bal.text}
            </div>
          </button>
          <button title="Düzenle" aria-label="Düzenle" className="p-2 rounded-lg hover:bg-secondary" onClick={() => openForm(s)}>
            <Pencil size={16} />
          </button>
          <button title="Sil" aria-label="Sil" className="p-2 rounded-lg hover:bg-secondary text-red-500" onClick={() => void remove(s)}>
            <Trash2 size={16} />
          </button>
        </div>
      );
    },
    [openForm, openLedger, remove],
  );

  return (
    <div className="min-h-full flex flex-col gap-6 text-foreground" data-testid="suppliers-screen">
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        <div className="rounded-3xl bg-card border border-border p-5 flex items-center gap-4 shadow-sm">
          <div className="w-12 h-12 rounded-2xl flex items-center justify-center bg-red-500/10 text-red-500">
            <Wallet size={22} />
          </div>
          <div>
            <div className="text-[11px] font-black tracking-widest text-muted-foreground">Tedarikçilere Toplam Borç</div>
            <div className="text-2xl font-black tabular-nums" data-testid="supplier-total">
              {total_debt_text(suppliers)}
            </div>
          </div>
        </div>
        <div className="rounded-3xl bg-card border border-border p-5 flex items-center gap-4 shadow-sm">
          <div className="w-12 h-12 rounded-2xl flex items-center justify-center bg-blue-500/10 text-blue-500">
            <Truck size={22} />
          </div>
          <div>
            <div className="text-[11px] font-black tracking-widest text-muted-foreground">Kayıtlı Tedarikçi</div>
            <div className="text-2xl font-black tabular-nums" data-testid="supplier-count">
              {suppliers.length}
            </div>
          </div>
        </div>
      </div>

      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-3xl font-black">Tedarikçiler</h1>
          <p className="text-muted-foreground text-sm">Cari Hesap ve Alım Yönetimi</p>
        </div>
        <div className="flex gap-3">
          <div className="relative">
            <Search size={18} className="absolute left-4 top-1/2 -translate-y-1/2 text-muted-foreground" />
            <input ref={searchRef} className="pl-11 pr-4 py-3 rounded-2xl bg-secondary outline-none w-72" placeholder="Tedarikçi ara..." value={search} onChange={(e) => setSearch(e.target.value)} />
          </div>
          <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center gap-2" onClick={() => openForm(null)}>
            <Plus size={16} /> TEDARİKÇİ EKLE
          </button>
        </div>
      </div>

      {loading && <p className="text-center py-10 text-muted-foreground">Yükleniyor...</p>}
      {!loading && shown.length === 0 && (
        <div className="text-center py-16 rounded-3xl bg-card border border-border text-muted-foreground space-y-4">
          {search !== "" ? (
            <p>Arama sonucu bulunamadı.</p>
          ) : (
            <>
              <p>Henüz tedarikçi kaydı bulunmuyor.</p>
              <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm" onClick={() => openForm(null)}>
                İlk Tedarikçiyi Ekle
              </button>
            </>
          )}
        </div>
      )}
      {!loading && shown.length > 0 && (
        <VirtualCardGrid items={shown} itemKey={supplierKey} renderCard={renderCard} columnsFor={supplierColumns} estimateRowHeight={116} label="Tedarikçiler" className="min-h-[24rem]" />
      )}

      <FormDialog open={formOpen} supplier={chosen} onClose={closeForm} onSaved={reload} />
      <LedgerDialog open={ledgerOpen} supplier={chosen} onClose={closeLedger} onRecorded={reload} />
    </div>
  );
}
