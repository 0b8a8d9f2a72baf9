import { Loader2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { PAYMENT_KINDS, payment_record, type Personnel } from "./personnel_logic";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";

export default function PersonnelPaymentDialog({
  open,
  personnel,
  onClose,
  onSaved,
}: {
  open: boolean;
  personnel: Personnel | null;
  onClose: () => void;
  onSaved: () => void;
}) {
  const [kind, setKind] = useState<string>("SALARY");
  const [amount, setAmount] = useState("");
  const [notes, setNotes] = useState("");
  const [saving, setSaving] = useState(false);

  useResetOnOpen(open, () => {
    setKind("SALARY");
    setAmount(personnel?.salary === null || personnel?.salary === undefined ? "" : String(personnel.salary));
    setNotes("");
  });

  if (!personnel) return null;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("record_personnel_payment", { p: payment_record(personnel.id, amount, kind, notes) });
        void show_success("Başarılı", "Ödeme kaydedildi.");
        onSaved();
        onClose();
    });
  };

  return (
    <Modal open={open} title={"Ödeme Yap: " + personnel.full_name} onClose={onClose}>
      <form onSubmit={submit} className="space-y-4">
        <div>
          <span className={labelClass}>Ödeme Türü</span>
          <div className="grid grid-cols-3 gap-2">
            {PAYMENT_KINDS.map((k) => (
              <button
                type="button"
                key={k.kind}
                aria-pressed={kind === k.kind}
                className={"py-3 rounded-xl font-black text-sm " + (kind === k.kind ? "bg-primary text-white" : "bg-secondary")}
                onClick={() => setKind(k.kind)}
              >
                {k.label}
              </button>
            ))}
          </div>
        </div>
        <label className="block">
          <span className={labelClass}>Tutar (TL)</span>
          <div className="relative">
            <span className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground">₺</span>
            <input type="number" step="0.01" required className={inputClass + " pl-8"} value={amount} onChange={(e) => setAmount(e.target.value)} />
          </div>
        </label>
        <label className="block">
          <span className={labelClass}>Not / Açıklama</span>
          <textarea rows={3} className={inputClass} placeholder="Ödeme ile ilgili notlar..." value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
        <div className="flex justify-end pt-2">
          <button type="submit" disabled={saving} className="px-6 py-3 rounded-xl bg-emerald-500 text-white font-black flex items-center gap-2 disabled:opacity-50">
            {saving && <Loader2 size={16} className="animate-spin" />}
            ÖDEMEYİ KAYDET
          </button>
        </div>
      </form>
    </Modal>
  );
}
