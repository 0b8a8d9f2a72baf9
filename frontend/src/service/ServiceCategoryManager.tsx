import { Pencil, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState, type FormEvent } from "react";
import Modal, { inputClass } from "../common/Modal";
import { random_id } from "../common/format";
import { remove_category } from "../common/remove_category";
import { show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import type { ServiceCategory } from "./service_logic";

export default function ServiceCategoryManager({ open, sector, onClose }: { open: boolean; sector: string; onClose: () => void }) {
  const [categories, setCategories] = useState<ServiceCategory[]>([]);
  const [name, setName] = useState("");
  const [editing, setEditing] = useState<ServiceCategory | null>(null);

  const load = useCallback(
    () =>
      invoke_command<ServiceCategory[]>("get_service_categories", { sector })
        .then(setCategories)
        .catch((err) => console.error("Servis kategorileri alınamadı:", error_text(err))),
    [sector],
  );

  useEffect(() => {
    if (!open) return;
    setName("");
    setEditing(null);
    void load();
  }, [open, load]);

  const clear = () => {
    setName("");
    setEditing(null);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const cat: ServiceCategory = { id: editing ? editing.id : random_id(), name, sector };
    try {
      await invoke_command("save_service_category", { cat });
      void show_success("Başarılı", "Servis kategorisi kaydedildi.");
      clear();
      await load();
    } catch (err) {
      void show_error("Hata", error_text(err));
    }
  };

  const remove = (c: ServiceCategory) =>
    remove_category(
      `"${c.name}" kategorisini silmek istediğinize emin misiniz? Bu kategorideki iş emirleri kategorisiz kalabilir.`,
      () => invoke_command("delete_service_category", { id: c.id }),
      load,
    );

  return (
    <Modal open={open} title={"Servis Kategorileri (" + sector + ")"} onClose={onClose}>
      <form onSubmit={submit} className="flex gap-2 mb-5">
        <input required aria-label="Kategori adı" className={inputClass} placeholder="Kategori adı..." value={name} onChange={(e) => setName(e.target.value)} />
        {editing && (
          <button type="button" className="px-4 rounded-xl bg-secondary font-black text-sm" onClick={clear}>
            VAZGEÇ
          </button>
        )}
        <button type="submit" className="px-5 rounded-xl bg-primary text-white font-black text-sm">
          {editing ? "GÜNCELLE" : "EKLE"}
        </button>
      </form>
      {categories.length === 0 && <p className="text-sm text-muted-foreground text-center py-6">Henüz kategori tanımlanmamış.</p>}
      <ul className="space-y-2">
        {categories.map((c) => (
          <li key={c.id} data-testid="service-category" className={"flex items-center gap-3 px-4 py-3 rounded-xl bg-secondary " + (editing?.id === c.id ? "ring-2 ring-primary" : "")}>
            <span className="flex-1 font-bold truncate">{c.name}</span>
            <button
              type="button"
              title="Düzenle"
              aria-label="Düzenle"
              className="p-2 rounded-lg hover:bg-card text-primary"
              onClick={() => {
                setName(c.name);
                setEditing(c);
              }}
            >
              <Pencil size={15} />
            </button>
            <button type="button" title="Sil" aria-label="Sil" className="p-2 rounded-lg hover:bg-red-500/10 text-red-500" onClick={() => void remove(c)}>
              <Trash2 size={15} />
            </button>
          </li>
        ))}
      </ul>
    </Modal>
  );
}
