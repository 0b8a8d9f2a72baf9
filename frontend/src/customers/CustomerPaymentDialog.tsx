import { Loader2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import EntryKindButtons from "../common/EntryKindButtons";
import { initials } from "../common/format";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import { balance_view, payment_entry, type Customer } from "./customer_logic";
import { run_save } from "../common/run_save";
import { submit_refused } from "../common/form_refusal";

const KINDS = [
  ["PAYMENT", "Tahsilat Al"],
  ["DEBT", "Borçlandır"],
] as const;

// Stays mounted with the screen, so the last amount, note and kind carry over to the next opening.
export default function CustomerPaymentDialog({ open, customer, onClose, onSaved }: { open: boolean; customer: Customer | null; onClose: () => void; onSaved: () => void }) {
  const [amountText, setAmountText] = useState("");
  const [notes, setNotes] = useState("");
  const [kind, setKind] = useState<string>("PAYMENT");
  const [saving, setSaving] = useState(false);

  if (!open || !customer) return null;
  const bal = balance_view(customer.balance);

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const entry = payment_entry(customer, useSessionStore.getState().user?.id ?? "", kind, amountText, notes);
    if (submit_refused(e, entry ? null : "Geçerli bir tutar giriniz.") || !entry) return;
    await run_save(setSaving, "İşlem Hatası", async () => {
        await invoke_command("record_customer_payment", { entry });
        void show_success("İşlem Başarılı", "Tahsilat/Ödeme kaydı başarıyla oluşturuldu.");
        onSaved();
        onClose();
    });
  };

  return (
    <Modal open title="Tahsilat / Ödeme Girişi" onClose={onClose}>
      <form noValidate onSubmit={submit} className="space-y-5">
        <div className="flex items-center gap-4 p-4 rounded-2xl bg-secondary">
          <div className="w-12 h-12 rounded-2xl bg-primary text-white flex items-center justify-center text-xl font-black">{initials(customer.name, 1)}</div>
          <div>
            <div className="font-black">{customer.name}</div>
            <div className={"text-sm font-bold " + (bal.owes ? "text-red-500" : "text-emerald-500")}>
              Güncel Bakiye: {bal.text} {bal.owes ? "BORÇLU" : "ALACAKLI"}
            </div>
          </div>
        </div>
        <EntryKindButtons kinds={KINDS} kind={kind} onChange={setKind} pad="py-3" idle="bg-secondary" />
        <label className="block">
          <span className={labelClass}>İşlem Tutarı (₺)</span>
          <input type="number" step="0.01" required className={inputClass} placeholder="0.00" value={amountText} onChange={(e) => setAmountText(e.target.value)} />
        </label>
        <label className="block">
          <span className={labelClass}>Açıklama / Not (Opsiyonel)</span>
          <textarea rows={3} className={inputClass} placeholder="Ödeme açıklaması giriniz..." value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
        <button type="submit" disabled={saving} className="w-full py-4 rounded-xl bg-primary text-white font-black flex items-center justify-center gap-2 disabled:opacity-50">
          {saving && <Loader2 size={16} className="animate-spin" />}
          İŞLEMİ KAYDET
        </button>
      </form>
    </Modal>
  );
}
