import { Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { show_error, show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import type { Product } from "../common/records";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { number_of, tr_money } from "./number_input";
import { run_save } from "../common/run_save";
import { NumberInput } from "../common/NumberInput";
import { VirtualList } from "../common/VirtualList";
import { products_named, useLowerNames } from "./ProductPicker";

interface Supplier {
  id: string;
  company_name: string;
}

interface Line {
  product_id: string;
  name: string;
  quantity: number;
  purchase_price: number;
}

const productKey = (p: Product) => p.id;

// The movements name who booked them: the signed-in user, or the seeded defaults when no one is.
export function booking_identity(): { user_id: string; branch_id: string } {
  const user = useSessionStore.getState().user;
  return { user_id: user?.id || "admin", branch_id: user?.branch_id || "default" };
}

export default function GoodsReceiptDialog({ open, products, onClose, onDone }: { open: boolean; products: Product[]; onClose: () => void; onDone: () => void }) {
  const [suppliers, setSuppliers] = useState<Supplier[]>([]);
  const [supplierId, setSupplierId] = useState("");
  const [lines, setLines] = useState<Line[]>([]);
  const [saving, setSaving] = useState(false);
  const [search, setSearch] = useState("");

  useEffect(() => {
    if (!open) return;
    setLines([]);
    setSupplierId("");
    invoke_command<Supplier[]>("get_suppliers")
      .then(setSuppliers)
      .catch((err) => console.error("Tedarikçiler alınamadı:", err));
  }, [open]);

  const add = useCallback(
    (p: Product) =>
      setLines((ls) => (ls.some((l) => l.product_id === p.id) ? ls : [...ls, { product_id: p.id, name: p.name, quantity: 1, purchase_price: p.purchase_price || 0 }])),
    [],
  );
  const change = (id: string, patch: Partial<Line>) => setLines((ls) => ls.map((l) => (l.product_id === id ? { ...l, ...patch } : l)));
  const total = lines.reduce((s, l) => s + l.quantity * l.purchase_price, 0);

  const submit = async () => {
    if (supplierId === "") {
      void show_error("Hata", "Lütfen bir tedarikçi seçin.");
      return;
    }
    if (lines.length === 0) {
      void show_error("Hata", "En az bir ürün ekleyin.");
      return;
    }
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("process_inventory_in", {
          req: {
            supplier_id: supplierId,
            ...booking_identity(),
            items: lines.map((l) => ({ product_id: l.product_id, quantity: l.quantity, purchase_price: l.purchase_price })),
          },
        });
        void show_success("Başarılı", "Stok girişi tamamlandı.");
        onDone();
        onClose();
    });
  };

  const names = useLowerNames(products, open && search !== "");
  const found = useMemo(() => (open ? products_named(products, names, search) : []), [open, products, names, search]);
  const renderFound = useCallback(
    (p: Product) => (
      <button className="w-full text-left px-3 py-2 rounded-xl hover:bg-secondary" onClick={() => add(p)}>
        <div className="font-bold truncate">{p.name}</div>
        <div className="text-[11px] text-muted-foreground">{p.barcode || "Barksodsuz"}</div>
      </button>
    ),
    [add],
  );

  return (
    <Modal open={open} title="Mal Kabul (Stok Girişi)" onClose={onClose} wide>
      <div className="grid md:grid-cols-[2fr_3fr] gap-6">
        <div className="space-y-3">
          <input className={inputClass} placeholder="Ürün ara..." value={search} onChange={(e) => setSearch(e.target.value)} />
          <div className="h-[55vh] flex flex-col">
            <VirtualList entries={found} entryKey={productKey} renderEntry={renderFound} estimateSize={56} label="Ürünler" role="region" />
          </div>
        </div>
        <div className="space-y-4">
          <div className="grid grid-cols-2 gap-4">
            <label>
              <span className={labelClass}>Tedarikçi Seçimi</span>
              <select required className={inputClass} value={supplierId} onChange={(e) => setSupplierId(e.target.value)}>
                <option value="">Tedarikçi Seçiniz...</option>
                {suppliers.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.company_name}
                  </option>
                ))}
              </select>
            </label>
            <div className="text-right">
              <span className={labelClass}>Toplam Tutar</span>
              <div className="text-2xl font-black" data-testid="receipt-total">
                {tr_money(total)}
              </div>
            </div>
          </div>
          {lines.length === 0 && <p className="text-sm text-muted-foreground py-8 text-center">Lütfen sol taraftan ürün seçiniz.</p>}
          <ul className="space-y-2">
            {lines.map((l) => (
              <li key={l.product_id} className="grid grid-cols-[1fr_7rem_8rem_auto] gap-2 items-end p-3 rounded-xl bg-secondary">
                <div>
                  <div className="font-bold">{l.name}</div>
                  <div className="text-[10px] text-amber-600 font-bold">Alış Fiyatı Güncellenecek</div>
                </div>
                <label>
                  <span className={labelClass}>Miktar</span>
                  <NumberInput step="0.001" className={inputClass} value={l.quantity} parse={number_of} onValueChange={(quantity) => change(l.product_id, { quantity })} />
                </label>
                <label>
                  <span className={labelClass}>Birim Alış (TL)</span>
                  <NumberInput step="0.01" className={inputClass} value={l.purchase_price} parse={number_of} onValueChange={(purchase_price) => change(l.product_id, { purchase_price })} />
                </label>
                <button aria-label="Satırı Kaldır" className="p-3 text-red-500" onClick={() => setLines((ls) => ls.filter((x) => x.product_id !== l.product_id))}>
                  <Trash2 size={16} />
                </button>
              </li>
            ))}
          </ul>
          <div className="flex justify-end gap-3">
            <button className="px-5 py-3 rounded-xl bg-secondary font-black" onClick={onClose}>
              İPTAL
            </button>
            <button disabled={saving || lines.length === 0} className="px-5 py-3 rounded-xl bg-emerald-500 text-white font-black disabled:opacity-40" onClick={() => void submit()}>
              KAYDI TAMAMLA VE BORÇLANDIR
            </button>
          </div>
        </div>
      </div>
    </Modal>
  );
}
