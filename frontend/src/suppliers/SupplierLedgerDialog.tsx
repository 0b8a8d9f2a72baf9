import { ArrowDownLeft, ArrowUpRight, Loader2, Plus, X } from "lucide-react";
import { useEffect, useState, type FormEvent } from "react";
import EntryKindButtons from "../common/EntryKindButtons";
import { inputClass, labelClass } from "../common/Modal";
import { useModalDialog } from "../common/use_modal_dialog";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import { ledger_entry, ledger_time, ledger_view, type Supplier, type SupplierLedgerEntry } from "./supplier_logic";
import { run_save } from "../common/run_save";
import { submit_refused } from "../common/form_refusal";

const KINDS = [
  ["PAYMENT", "ÖDEME"],
  ["DEBT", "BORÇ"],
] as const;

// Stays mounted with the screen: a new entry typed and not saved is still there on the next opening.
export default function SupplierLedgerDialog({ open, supplier, onClose, onRecorded }: { open: boolean; supplier: Supplier | null; onClose: () => void; onRecorded: () => void }) {
  const [entries, setEntries] = useState<SupplierLedgerEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [formShown, setFormShown] = useState(false);
  const [kind, setKind] = useState<string>("PAYMENT");
  const [amountText, setAmountText] = useState("");
  const [notes, setNotes] = useState("");
  const [saving, setSaving] = useState(false);
  const dialog = useModalDialog(open && supplier !== null, onClose);

  const supplierId = open ? supplier?.id : undefined;

  const loadEntries = async (id: string) => {
    setLoading(true);
    try {
      setEntries(await invoke_command<SupplierLedgerEntry[]>("get_supplier_ledger", { supplierId: id }));
    } catch (err) {
      console.error("Tedarikçi hareketleri alınamadı:", err);
    } finally {
      setLoading(false);
    }
  };

  useEffect(() => {
    if (supplierId !== undefined) void loadEntries(supplierId);
  }, [supplierId]);

  if (!open || !supplier) return null;

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const entry = ledger_entry(supplier.id, useSessionStore.getState().user?.id, kind, amountText, notes);
    if (submit_refused(e, entry ? null : "Geçerli bir tutar giriniz.") || !entry) return;
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("record_supplier_payment", { entry });
        void show_success("Başarılı", "İşlem kaydedildi.");
        setKind("PAYMENT");
        setAmountText("");
        setNotes("");
        setFormShown(false);
        void loadEntries(supplier.id);
        onRecorded();
    });
  };

  return (
    <div className="fixed inset-0 z-50 bg-black/60 backdrop-blur-sm flex items-center justify-center p-4">
      <div {...dialog.props} className="w-full max-w-2xl max-h-[92vh] flex flex-col rounded-3xl bg-card text-foreground border border-border shadow-2xl outline-none">
        <header className="flex items-center justify-between gap-4 px-6 py-4 border-b border-border">
          <div>
            <h2 id={dialog.titleId} className="text-lg font-black">
              {supplier.company_name}
            </h2>
            <div className="text-xs font-bold tracking-widest text-muted-foreground">Cari Hareketler</div>
          </div>
          <div className="flex items-center gap-2">
            <button className={"px-4 py-2 rounded-xl font-black text-xs flex items-center gap-1 " + (formShown ? "bg-secondary" : "bg-primary text-white")} onClick={() => setFormShown((v) => !v)}>
              {formShown ? (
                "VAZGEÇ"
              ) : (
                <>
                  <Plus size={14} /> YENİ İŞLEM
                </>
              )}
            </button>
            <button aria-label="Kapat" className="p-2 rounded-xl hover:bg-secondary" onClick={onClose}>
              <X size={18} />
            </button>
          </div>
        </header>

        <div className="flex-1 overflow-y-auto p-6 space-y-4">
          {formShown && (
            <form noValidate onSubmit={submit} className="p-4 rounded-2xl bg-secondary/60 space-y-4" aria-label="Yeni Hareket Ekle">
              <h3 className="font-black">Yeni Hareket Ekle</h3>
              <div>
                <span className={labelClass}>İşlem Türü</span>
                <EntryKindButtons kinds={KINDS} kind={kind} onChange={setKind} pad="py-2" idle="bg-card" />
              </div>
              <label className="block">
                <span className={labelClass}>Tutar (TL)</span>
                <input type="number" step="0.01" required className={inputClass} value={amountText} onChange={(e) => setAmountText(e.target.value)} />
              </label>
              <label className="block">
                <span className={labelClass}>Açıklama</span>
                <textarea rows={2} className={inputClass} placeholder="İşlem detayları..." value={notes} onChange={(e) => setNotes(e.target.value)} />
              </label>
              <button type="submit" disabled={saving} className="w-full py-3 rounded-xl bg-primary text-white font-black flex items-center justify-center gap-2 disabled:opacity-50">
                {saving && <Loader2 size={16} className="animate-spin" />}
                KAYDET
              </button>
            </form>
          )}

          {loading && <Loader2 size={24} className="animate-spin mx-auto my-10 text-primary" aria-label="Yükleniyor" />}
          {!loading && entries.length === 0 && <p className="text-center text-sm text-muted-foreground py-10">Henüz hareket bulunmuyor.</p>}
          {!loading &&
            entries.map((e) => {
              const v = ledger_view(e);
              const Icon = v.paid ? ArrowDownLeft : ArrowUpRight;
              return (
                <div key={e.id} className="flex items-center gap-4 p-4 rounded-2xl bg-secondary/50" data-testid="supplier-ledger-entry">
                  <div className={"w-10 h-10 rounded-full flex items-center justify-center " + (v.paid ? "bg-emerald-500/15 text-emerald-500" : "bg-red-500/15 text-red-500")}>
                    <Icon size={18} />
                  </div>
                  <div className="flex-1 min-w-0">
                    <div className="font-bold text-sm">{v.label}</div>
                    <div className="text-[11px] text-muted-foreground">{ledger_time(e.created_at)}</div>
                    {e.notes && <div className="text-sm truncate">{e.notes}</div>}
                  </div>
                  <div className={"font-black tabular-nums whitespace-nowrap " + (v.paid ? "text-emerald-500" : "text-red-500")}>{v.amount}</div>
                </div>
              );
            })}
        </div>
      </div>
    </div>
  );
}
