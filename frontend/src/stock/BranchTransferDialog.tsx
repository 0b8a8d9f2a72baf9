import { useCallback, useEffect, useState, type FormEvent } from "react";
import { show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import type { Product } from "../common/records";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { number_of } from "./number_input";
import { NumberInput } from "../common/NumberInput";
import { ProductPicker } from "./ProductPicker";

interface Branch {
  id: string;
  name: string;
}

const transferText = (p: Product) => `${p.name} (${p.stock_quantity} ${p.unit})`;

export interface TransferForm {
  product_id: string;
  from_branch_id: string;
  to_branch_id: string;
  quantity: number;
}

// Answers whether the transfer was stored; a refusal has been shown to the user.
export async function submit_transfer(form: TransferForm, userId: string): Promise<boolean> {
  if (form.from_branch_id === form.to_branch_id) {
    void show_error("Hata", "Aynı şubeler arasında transfer yapılamaz.");
    return false;
  }
  try {
    await invoke_command("transfer_stock", {
      transfer: { id: "", ...form, user_id: userId, status: "COMPLETED", created_at: "" },
    });
    void show_success("Transfer Tamamlandı", "Ürün başarıyla diğer şubeye transfer edildi.");
    return true;
  } catch (err) {
    void show_error("Transfer Hatası", error_text(err));
    return false;
  }
}

export default function BranchTransferDialog({ open, products, onClose, onDone }: { open: boolean; products: Product[]; onClose: () => void; onDone: () => void }) {
  const user = useSessionStore((s) => s.user);
  const [branches, setBranches] = useState<Branch[]>([]);
  const [form, setForm] = useState<TransferForm>({ product_id: "", from_branch_id: user?.branch_id ?? "", to_branch_id: "", quantity: 1 });
  const [saving, setSaving] = useState(false);
  const chooseProduct = useCallback((product_id: string) => setForm((f) => ({ ...f, product_id })), []);

  useEffect(() => {
    if (!open) return;
    invoke_command<Branch[]>("get_branches")
      .then(setBranches)
      .catch((err) => console.error("Şubeler alınamadı:", err));
  }, [open]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setSaving(true);
    const ok = await submit_transfer(form, user?.id ?? "");
    setSaving(false);
    if (ok) {
      onDone();
      onClose();
    }
  };

  return (
    <Modal open={open} title="Şubeler Arası Transfer" onClose={onClose}>
      <form onSubmit={submit} className="space-y-4">
        <ProductPicker label="Transfer Edilecek Ürün" empty="Ürün Seçiniz..." products={products} value={form.product_id} onChange={chooseProduct} optionText={transferText} required />
        <label className="block">
          <span className={labelClass}>Hedef Şube</span>
          <select required className={inputClass} value={form.to_branch_id} onChange={(e) => setForm({ ...form, to_branch_id: e.target.value })}>
            <option value="">Şube Seç...</option>
            {branches
              .filter((b) => b.id !== user?.branch_id)
              .map((b) => (
                <option key={b.id} value={b.id}>
                  {b.name}
                </option>
              ))}
          </select>
        </label>
        <label className="block">
          <span className={labelClass}>Miktar</span>
          <NumberInput min="0.001" step="0.001" required className={inputClass} value={form.quantity} parse={number_of} onValueChange={(quantity) => setForm((f) => ({ ...f, quantity }))} />
        </label>
        <p className="text-xs text-muted-foreground p-3 rounded-xl bg-secondary">
          Bu işlem sonucunda ürün mevcut şube stoklarından düşülerek hedef şubeye transfer edilecektir. Transfer geçmişi sistem kayıtlarına işlenecektir.
        </p>
        <div className="flex justify-end gap-3">
          <button type="button" className="px-5 py-3 rounded-xl bg-secondary font-black" onClick={onClose}>
            İPTAL
          </button>
          <button type="submit" disabled={saving} className="px-5 py-3 rounded-xl bg-purple-500 text-white font-black disabled:opacity-40">
            TRANSFERİ BAŞLAT
          </button>
        </div>
      </form>
    </Modal>
  );
}
