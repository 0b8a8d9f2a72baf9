import { useState, type FormEvent } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { category_options, expense_form_error, expense_form_state, expense_payload, type Expense, type ExpenseCategory, type ExpenseFormState } from "./finance_logic";
import FormButtons from "../common/FormButtons";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";
import { submit_refused } from "../common/form_refusal";

export default function ExpenseForm({
  open,
  expense,
  categories,
  onClose,
  onSaved,
}: {
  open: boolean;
  expense: Expense | null;
  categories: ExpenseCategory[];
  onClose: () => void;
  onSaved: () => void;
}) {
  const [form, setForm] = useState<ExpenseFormState>(() => expense_form_state(null, []));
  const [saving, setSaving] = useState(false);

  // The categories are read at opening only, so a reload behind the form keeps what was typed.
  useResetOnOpen(open, () => setForm(expense_form_state(expense, categories)));

  const set = <K extends keyof ExpenseFormState>(k: K, v: ExpenseFormState[K]) => setForm((f) => ({ ...f, [k]: v }));

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (submit_refused(e, expense_form_error(form))) return;
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("save_expense", { expense: expense_payload(form) });
        void show_success(expense ? "Güncellendi" : "Eklendi", "Gider kaydı başarıyla " + (expense ? "güncellendi" : "oluşturuldu") + ".");
        onSaved();
        onClose();
    });
  };

  return (
    <Modal open={open} title={expense ? "Gideri Düzenle" : "Gider Ekle"} onClose={onClose}>
      <form noValidate onSubmit={submit} className="space-y-4">
        <label className="block">
          <span className={labelClass}>Kategori</span>
          <select className={inputClass} value={form.category} onChange={(e) => set("category", e.target.value)}>
            {category_options(categories, form.category).map((name, i) => (
              <option key={i} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <label className="block">
          <span className={labelClass}>Açıklama</span>
          <input required className={inputClass} placeholder="Örn: Nisan ayı kira ödemesi" value={form.description} onChange={(e) => set("description", e.target.value)} />
        </label>
        <div className="grid grid-cols-2 gap-4">
          <label className="block">
            <span className={labelClass}>Tutar (TL)</span>
            <input type="number" step="0.01" min="0.01" required className={inputClass} placeholder="0.00" value={form.amount} onChange={(e) => set("amount", e.target.value)} />
          </label>
          <label className="block">
            <span className={labelClass}>Tarih</span>
            <input type="date" required className={inputClass} value={form.date} onChange={(e) => set("date", e.target.value)} />
          </label>
        </div>
        <FormButtons cancel="VAZGEÇ" onCancel={onClose} saving={saving}>
          {expense ? "DEĞİŞİKLİKLERİ KAYDET" : "GİDERİ KAYDET"}
        </FormButtons>
      </form>
    </Modal>
  );
}
