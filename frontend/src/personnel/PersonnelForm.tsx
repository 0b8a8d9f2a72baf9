import { useState, type FormEvent } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { JOB_TITLES, personnel_form, personnel_record, type Personnel, type PersonnelFormState } from "./personnel_logic";
import FormButtons from "../common/FormButtons";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";
import { submit_refused } from "../common/form_refusal";

export default function PersonnelForm({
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
  const [form, setForm] = useState<PersonnelFormState>(() => personnel_form(null));
  const [saving, setSaving] = useState(false);

  useResetOnOpen(open, () => setForm(personnel_form(personnel)));

  const set = (k: keyof PersonnelFormState, v: string) => setForm((f) => ({ ...f, [k]: v }));

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (submit_refused(e, form.full_name.trim() === "" ? "Ad Soyad alanı boş bırakılamaz." : null)) return;
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("save_personnel", { p: personnel_record(form) });
        void show_success("Başarılı", personnel ? "Personel güncellendi." : "Personel kaydı oluşturuldu.");
        onSaved();
        onClose();
    });
  };

  return (
    <Modal open={open} title={personnel ? "Personeli Düzenle" : "Yeni Personel Ekle"} onClose={onClose}>
      <form noValidate onSubmit={submit} className="grid grid-cols-2 gap-4">
        <label className="col-span-2">
          <span className={labelClass}>Ad Soyad</span>
          <input required className={inputClass} value={form.full_name} onChange={(e) => set("full_name", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Görev</span>
          <select className={inputClass} value={form.role} onChange={(e) => set("role", e.target.value)}>
            {JOB_TITLES.map((t) => (
              <option key={t}>{t}</option>
            ))}
          </select>
        </label>
        <label>
          <span className={labelClass}>Telefon</span>
          <input className={inputClass} placeholder="05xx xxx xx xx" value={form.phone} onChange={(e) => set("phone", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Maaş (TL)</span>
          <div className="relative">
            <span className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground">₺</span>
            <input type="number" step="0.01" min="0" placeholder="0.00" className={inputClass + " pl-8"} value={form.salary} onChange={(e) => set("salary", e.target.value)} />
          </div>
        </label>
        <label>
          <span className={labelClass}>İşe Başlama</span>
          <input type="date" className={inputClass} value={form.start_date} onChange={(e) => set("start_date", e.target.value)} />
        </label>
        <FormButtons cancel="VAZGEÇ" onCancel={onClose} saving={saving} spanRow>
          KAYDET
        </FormButtons>
      </form>
    </Modal>
  );
}
