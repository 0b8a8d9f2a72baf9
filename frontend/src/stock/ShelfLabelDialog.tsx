import { useEffect, useMemo, useState } from "react";
import { print_label_html } from "../common/print_templates";
import type { Product } from "../common/records";
import { lira } from "../common/format";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { NumberInput } from "../common/NumberInput";
import { ProductPicker } from "./ProductPicker";

const productName = (p: Product) => p.name;

// At least one copy; an empty or unreadable text counts as one.
const copies_of = (text: string) => Math.max(1, parseInt(text, 10) || 1);

export default function ShelfLabelDialog({ open, products, product, onClose }: { open: boolean; products: Product[]; product: Product | null; onClose: () => void }) {
  const [chosenId, setChosenId] = useState("");
  const [copies, setCopies] = useState(1);

  useEffect(() => {
    setChosenId(product?.id ?? "");
  }, [product]);

  const chosen = useMemo(() => (open && chosenId !== "" ? (products.find((p) => p.id === chosenId) ?? null) : null), [open, chosenId, products]);

  return (
    <Modal open={open} title="Raf Etiketi Yazdır" onClose={onClose}>
      <div className="space-y-4">
        <ProductPicker label="Ürün Seçin" empty="Ürün Seçiniz..." products={products} value={chosenId} onChange={setChosenId} optionText={productName} />
        {chosen && (
          <div>
            <span className={labelClass}>Etiket Şeması (Önizleme)</span>
            <div className="aspect-[4/3] max-w-xs mx-auto bg-white text-black rounded-xl shadow-inner border p-4 flex flex-col" data-testid="label-preview">
              <div className="text-[9px] font-black tracking-widest border-b border-black pb-1">TARNIK ETİKET SİSTEMİ</div>
              <div className="mt-2 font-black uppercase leading-tight line-clamp-2">{chosen.name}</div>
              <div className="mt-auto flex items-end justify-between">
                <div>
                  <div className="text-[9px] font-bold text-gray-500">Birim Fiyat</div>
                  <div className="text-3xl font-black">{lira(chosen.sale_price)}</div>
                </div>
                <div className="text-right">
                  <div className="h-8 w-24 bg-[repeating-linear-gradient(90deg,#000_0_2px,transparent_2px_4px,#000_4px_5px,transparent_5px_8px)]" />
                  <div className="text-[9px] font-mono font-bold">{chosen.barcode ?? ""}</div>
                </div>
              </div>
            </div>
          </div>
        )}
        <label className="block">
          <span className={labelClass}>Kopya Sayısı</span>
          <NumberInput min="1" step="1" className={inputClass} value={copies} parse={copies_of} onValueChange={setCopies} />
        </label>
        <div className="flex justify-end gap-3">
          <button className="px-5 py-3 rounded-xl bg-secondary font-black" onClick={onClose}>
            Vazgeç
          </button>
          <button disabled={!chosen} className="px-5 py-3 rounded-xl bg-amber-500 text-white font-black disabled:opacity-40" onClick={() => chosen && void print_label_html(chosen)}>
            ETİKETİ YAZDIR (40x30mm)
          </button>
        </div>
      </div>
    </Modal>
  );
}
