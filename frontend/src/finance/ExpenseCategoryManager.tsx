import { Loader2, Pencil, Trash2 } from "lucide-react";
import { useEffect, useState, type FormEvent } from "react";
import { random_id } from "../common/format";
import Modal, { inputClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import type { ExpenseCategory } from "./finance_logic";
import { remove_category } from "../common/remove_category";
import { run_save } from "../common/run_save";

export default function ExpenseCategoryManager({ open, onClose, onChanged }: { open: boolean; onClose: () => void; onChanged: () => void }) {
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const [name, setName] = useState("");
  const [editingId, setEditingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const load = () =>
    invoke_command<ExpenseCategory[]>("get_expense_categories")
      .then(setCategories)
      .catch((err) => console.error("Gider kategorileri alınamadı:", err));

  useEffect(() => {
    if (!open) return;
    void load();
    setName("");
    setEditingId(null);
  }, [open]);

  const leaveEditing = () => {
    setName("");
    setEditingId(null);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    await run_save(setSaving, "Hata", async () => {
        // Ids from the system's random source: a collision would silently rename another category.
        await invoke_command("save_expense_category", { id: editingId ?? random_id(), name });
        void show_success("Başarılı", "Gider kategorisi kaydedildi.");
        leaveEditing();
        await load();
        onChanged();
    });
  };

  const remove = (c: ExpenseCategory) =>
    remove_category(
      `"${c.name}" kategorisini silmek istediğinize emin misiniz?`,
      () => invoke_command("delete_expense_category", { id: c.id }),
      async () => {
        await load();
        onChanged();
      },
    );

  return (
    <Modal open={open} title="Gider Kategorileri" onClose={onClose}>
      <form onSubmit={submit} className="flex gap-2 mb-5">
        <input required aria-label="Kategori adı" className={inputClass} placeholder="Kategori adı..." value={name} onChange={(e) => setName(e.target.value)} />
        {editingId !== null && (
          <button type="button" className="px-5 py-3 rounded-xl bg-secondary font-black text-sm" onClick={leaveEditing}>
            VAZGEÇ
          </button>
        )}
        <button type="submit" disabled={saving} className="px-5 py-3 rounded-xl bg-primary text-white font-black text-sm flex items-center gap-2 disabled:opacity-50">
          {saving && <Loader2 size={16} className="animate-spin" />}
          {editingId !== null ? "GÜNCELLE" : "EKLE"}
        </button>
      </form>
      {categories.length === 0 && <p className="text-sm text-muted-foreground text-center py-6">Henüz kategori tanımlanmamış.</p>}
      <ul className="space-y-2">
        {categories.map((c) => (
          <li key={c.id} className="flex items-center gap-3 p-3 rounded-xl bg-secondary" data-testid="expense-category">
            <span className="flex-1 font-bold truncate">{c.name}</span>
            <button
              aria-label="Düzenle"
              title="Düzenle"
              className="p-2 rounded-lg hover:bg-card text-primary"
              onClick={() => {
                setEditingId(c.id);
                setName(c.name);
              }}
            >
              <Pencil size={16} />
            </button>
            <button aria-label="Sil" title="Sil" className="p-2 rounded-lg hover:bg-red-500/10 text-red-500" onClick={() => void remove(c)}>
              <Trash2 size={16} />
            </button>
          </li>
        ))}
      </ul>
    </Modal>
  );
}
