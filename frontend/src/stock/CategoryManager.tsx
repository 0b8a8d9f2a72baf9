import { useEffect, useState, type FormEvent } from "react";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import type { ProductCategory } from "../common/records";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { remove_category } from "../common/remove_category";
import { run_save } from "../common/run_save";

// The class names are written out whole so the style build keeps them.
export const CATEGORY_COLORS: ReadonlyArray<{ name: string; value: string }> = [
  { name: "Mavi", value: "bg-blue-500" },
  { name: "Zümrüt", value: "bg-emerald-500" },
  { name: "Turuncu", value: "bg-orange-500" },
  { name: "Mor", value: "bg-purple-500" },
  { name: "Pembe", value: "bg-pink-500" },
  { name: "Kırmızı", value: "bg-red-500" },
  { name: "Turkuaz", value: "bg-cyan-500" },
  { name: "Siyah", value: "bg-zinc-800" },
];

interface CategoryRecord {
  id: string;
  name: string;
  color: string;
  description: string;
}

const EMPTY: CategoryRecord = { id: "", name: "", color: "bg-blue-500", description: "" };

export default function CategoryManager({ open, onClose, onChanged }: { open: boolean; onClose: () => void; onChanged: () => void }) {
  const [categories, setCategories] = useState<ProductCategory[]>([]);
  const [form, setForm] = useState<CategoryRecord>(EMPTY);
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);

  const load = () =>
    invoke_command<ProductCategory[]>("get_categories")
      .then(setCategories)
      .catch((err) => console.error("Kategoriler alınamadı:", err));

  useEffect(() => {
    if (open) void load();
  }, [open]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("save_category", { category: form });
        void show_success("Başarılı", "Kategori kaydedildi.");
        setForm(EMPTY);
        setEditing(false);
        await load();
        onChanged();
    });
  };

  const remove = (c: ProductCategory) =>
    remove_category(
      `"${c.name}" isimli kategoriyi silmek istediğinize emin misiniz? Bu kategoriye bağlı ürünlerin kategorisi temizlenecektir.`,
      () => invoke_command("delete_category", { id: c.id }),
      async () => {
        await load();
        onChanged();
      },
    );

  return (
    <Modal open={open} title="Kategoriler" onClose={onClose} wide>
      <div className="grid md:grid-cols-2 gap-6">
        <form onSubmit={submit} className="space-y-4">
          <div>
            <h3 className="font-black">{editing ? "Kategoriyi Düzenle" : "Yeni Kategori"}</h3>
            <p className="text-xs text-muted-foreground">Lütfen kategori detaylarını belirleyin</p>
          </div>
          <label className="block">
            <span className={labelClass}>Kategori Başlığı</span>
            <input required className={inputClass} placeholder="Örn: İçecekler" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
          </label>
          <div>
            <span className={labelClass}>Renk Seçimi</span>
            <div className="flex flex-wrap gap-2">
              {CATEGORY_COLORS.map((c) => (
                <button
                  type="button"
                  key={c.value}
                  title={c.name}
                  aria-label={c.name}
                  className={c.value + " w-9 h-9 rounded-xl transition-transform " + (form.color === c.value ? "ring-4 ring-primary/50 scale-110" : "")}
                  onClick={() => setForm({ ...form, color: c.value })}
                />
              ))}
            </div>
          </div>
          <div className="flex gap-3">
            {editing && (
              <button type="button" className="px-5 py-3 rounded-xl bg-secondary font-black" onClick={() => (setForm(EMPTY), setEditing(false))}>
                VAZGEÇ
              </button>
            )}
            <button type="submit" disabled={saving} className="px-5 py-3 rounded-xl bg-primary text-white font-black disabled:opacity-50">
              {editing ? "GÜNCELLE" : "KAYDET"}
            </button>
          </div>
        </form>
        <div>
          <h3 className="font-black mb-3">Mevcut Kategoriler</h3>
          {categories.length === 0 && <p className="text-sm text-muted-foreground">Henüz kategori bulunmuyor.</p>}
          <ul className="space-y-2">
            {categories.map((c) => (
              <li key={c.id} className="flex items-center gap-3 p-3 rounded-xl bg-secondary">
                <span className={(c.color ?? "") + " w-2 h-8 rounded-full"} />
                <div className="flex-1 min-w-0">
                  <div className="font-bold truncate">{c.name}</div>
                  <div className="text-[10px] text-muted-foreground">{c.color}</div>
                </div>
                <button
                  className="text-xs font-black text-primary"
                  onClick={() => {
                    setForm({ description: "", ...c, color: c.color ?? "" } as CategoryRecord);
                    setEditing(true);
                  }}
                >
                  Düzenle
                </button>
                <button className="text-xs font-black text-red-500" onClick={() => void remove(c)}>
                  Sil
                </button>
              </li>
            ))}
          </ul>
        </div>
      </div>
    </Modal>
  );
}
