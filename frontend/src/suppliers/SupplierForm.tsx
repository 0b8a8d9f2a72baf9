import { useState, type FormEvent } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { draft_of, new_draft, record_of, SUPPLIER_CATEGORIES, type Supplier, type SupplierDraft } from "./supplier_logic";
import FormButtons from "../common/FormButtons";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";
import { submit_refused } from "../common/form_refusal";

export default function SupplierForm({ open, supplier, onClose, onSaved }: { open: boolean; supplier: Supplier | null; onClose: () => void; onSaved: () => void }) {
  const [form, setForm] = useState<SupplierDraft>(new_draft);
  const [saving, setSaving] = useState(false);

  useResetOnOpen(open, () => setForm(supplier ? draft_of(supplier) : new_draft()));

  const set = <K extends keyof SupplierDraft>(k: K, v: SupplierDraft[K]) => setForm((f) => ({ ...f, [k]: v }));

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (submit_refused(e, form.company_name.trim() === "" ? "Firma adı boş bırakılamaz." : null)) return;
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("save_supplier", { s: record_of(form) });
        void show_success("Başarılı", supplier ? "Tedarikçi güncellendi." : "Tedarikçi kaydı oluşturuldu.");
        onSaved();
        onClose();
    });
  };

  // A stored category outside the fixed list stays selectable, so an edit does not change it.
  const categories: string[] = [...SUPPLIER_CATEGORIES];
  if (form.category && !categories.includes(form.category)) categories.push(form.category);

  return (
    <Modal open={open} title={supplier ? "Tedarikçiyi Düzenle" : "Yeni Tedarikçi Ekle"} onClose={onClose}>
      <form noValidate onSubmit={submit} className="grid grid-cols-2 gap-4">
        <label className="col-span-2">
          <span className={labelClass}>Firma Adı</span>
          <input required className={inputClass} placeholder="Anadolu Gıda Dağıtım Ltd. Şti." value={form.company_name} onChange={(e) => set("company_name", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Yetkili Kişi</span>
          <input className={inputClass} placeholder="Mehmet Demir" value={form.contact_name ?? ""} onChange={(e) => set("contact_name", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Telefon</span>
          <input className={inputClass} placeholder="0212 xxx xx xx" value={form.phone ?? ""} onChange={(e) => set("phone", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Kategori</span>
          <select className={inputClass} value={form.category ?? ""} onChange={(e) => set("category", e.target.value)}>
            {form.category ? null : <option value="" />}
            {categories.map((c) => (
              <option key={c}>{c}</option>
            ))}
          </select>
        </label>
        <label>
          <span className={labelClass}>Açık Bakiye (TL)</span>
          <input type="number" step="0.01" className={inputClass} placeholder="0.00" value={form.balance} onChange={(e) => set("balance", e.target.value)} />
        </label>
        <FormButtons cancel="VAZGEÇ" onCancel={onClose} saving={saving} spanRow>
          KAYDET
        </FormButtons>
      </form>
    </Modal>
  );
}
