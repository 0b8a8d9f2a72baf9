import { useState, type FormEvent } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import { number_of } from "../common/format";
import { form_copy, is_corporate, new_customer, type Customer } from "./customer_logic";
import FormButtons from "../common/FormButtons";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";

export default function CustomerForm({ open, customer, onClose, onSaved }: { open: boolean; customer: Customer | null; onClose: () => void; onSaved: () => void }) {
  const [form, setForm] = useState<Customer>(() => new_customer(""));
  // The risk limit is typed as text so the field can be empty while editing.
  const [riskText, setRiskText] = useState("");
  const [saving, setSaving] = useState(false);

  useResetOnOpen(open, () => {
    const start = customer ? form_copy(customer) : new_customer(useSessionStore.getState().user?.branch_id);
    setForm(start);
    setRiskText(start.risk_limit ? String(start.risk_limit) : "");
  });

  const set = <K extends keyof Customer>(k: K, v: Customer[K]) => setForm((f) => ({ ...f, [k]: v }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    await run_save(setSaving, "Kaydetme Hatası", async () => {
        await invoke_command("save_customer", { customer: { ...form, risk_limit: number_of(riskText) } });
        void show_success("Müşteri Kaydedildi", `${form.name} başarıyla sisteme eklendi/güncellendi.`);
        onSaved();
        onClose();
    });
  };

  const corp = is_corporate(form);

  return (
    <Modal open={open} title={customer ? "Müşteri Düzenle" : "Yeni Müşteri Kaydı"} onClose={onClose}>
      <form onSubmit={submit} className="grid grid-cols-2 gap-4">
        <div className="col-span-2 grid grid-cols-2 gap-2 p-1 rounded-2xl bg-secondary" role="group" aria-label="Müşteri Tipi">
          {(
            [
              ["INDIVIDUAL", "Bireysel"],
              ["CORPORATE", "Kurumsal"],
            ] as const
          ).map(([kind, label]) => (
            <button
              type="button"
              key={kind}
              aria-pressed={form.kind === kind}
              className={"py-2 rounded-xl font-black text-sm " + (form.kind === kind ? "bg-card shadow text-primary" : "text-muted-foreground")}
              onClick={() => set("kind", kind)}
            >
              {label}
            </button>
          ))}
        </div>
        <label className="col-span-2">
          <span className={labelClass}>{corp ? "Firma Ünvanı" : "Ad Soyad"}</span>
          <input required className={inputClass} placeholder={corp ? "Tarnik ERP Yazılım A.Ş." : "Ahmet Yılmaz"} value={form.name} onChange={(e) => set("name", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Vergi No / TC</span>
          <input className={inputClass} placeholder="1234567890" value={form.tax_id ?? ""} onChange={(e) => set("tax_id", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Telefon</span>
          <input type="tel" className={inputClass} placeholder="0532..." value={form.phone ?? ""} onChange={(e) => set("phone", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>E-Posta</span>
          <input type="email" className={inputClass} placeholder="ornek@firma.com" value={form.email ?? ""} onChange={(e) => set("email", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Risk Limiti (₺)</span>
          <input type="number" step="any" className={inputClass} placeholder="0.00" value={riskText} onChange={(e) => setRiskText(e.target.value)} />
        </label>
        <FormButtons cancel="İPTAL" onCancel={onClose} saving={saving} spanRow>
          MÜŞTERİYİ KAYDET
        </FormButtons>
      </form>
    </Modal>
  );
}
