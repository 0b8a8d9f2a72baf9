import { useEffect, useState, type FormEvent } from "react";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import type { Product, ProductCategory } from "../common/records";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { number_of } from "./number_input";
import FormButtons from "../common/FormButtons";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";
import { NumberInput } from "../common/NumberInput";
import { submit_refused } from "../common/form_refusal";

const UNITS = ["Adet", "Kg", "Paket", "Koli", "Litre", "Metre"];
const RATES = [0, 1, 10, 20];

type ProductRecord = Omit<Product, "tare_weight"> & { tare_weight?: number };

function defaults(): ProductRecord {
  return {
    id: "",
    branch_id: "default",
    name: "",
    barcode: "",
    category_id: "",
    unit: "Adet",
    purchase_price: 0,
    sale_price: 0,
    tax_rate: 18,
    stock_quantity: 0,
    min_stock_level: 5,
    is_favorite: false,
    is_active: true,
    synced: false,
    updated_at: new Date().toISOString(),
  };
}

function product_form_error(form: Pick<Product, "name" | "sale_price">): string | null {
  if (form.name.trim() === "") return "Ürün adı boş bırakılamaz.";
  if (!(form.sale_price > 0)) return "Satış fiyatı 0'dan büyük olmalıdır.";
  return null;
}

export default function ProductForm({
  open,
  product,
  categories,
  onClose,
  onSaved,
}: {
  open: boolean;
  product: Product | null;
  categories: ProductCategory[];
  onClose: () => void;
  onSaved: () => void;
}) {
  const [form, setForm] = useState<ProductRecord>(defaults);
  const [saving, setSaving] = useState(false);

  useResetOnOpen(open, () => {
    if (product) setForm({ ...defaults(), ...product, purchase_price: product.purchase_price || 0 });
    else setForm({ ...defaults(), category_id: categories[0]?.id ?? "", updated_at: new Date().toISOString() });
  });

  // Categories that arrive after a new product's form opened (a slow first read): the first one,
  // as at the opening, where none is chosen yet; else the save stays refused by the empty choice.
  useEffect(() => {
    if (open && !product && categories.length > 0) setForm((f) => (f.category_id ? f : { ...f, category_id: categories[0].id }));
  }, [open, product, categories]);

  const set = <K extends keyof ProductRecord>(k: K, v: ProductRecord[K]) => setForm((f) => ({ ...f, [k]: v }));

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (submit_refused(e, product_form_error(form))) return;
    await run_save(setSaving, "Hata", async () => {
        // An empty barcode goes as null, so products without one never collide on it.
        const barcode = form.barcode ? form.barcode : null;
        await invoke_command("save_product", { product: { ...form, barcode, updated_at: new Date().toISOString() } });
        void show_success("Başarılı", product ? "Ürün güncellendi." : "Ürün başarıyla eklendi.");
        onSaved();
        onClose();
    });
  };

  const margin = form.purchase_price > 0 && form.sale_price > 0 ? ((form.sale_price - form.purchase_price) / form.sale_price) * 100 : null;

  return (
    <Modal open={open} title={product ? "Ürünü Düzenle" : "Yeni Ürün Ekle"} onClose={onClose}>
      <form noValidate onSubmit={submit} className="grid grid-cols-2 gap-4">
        <label className="col-span-2">
          <span className={labelClass}>Ürün Adı</span>
          <input required className={inputClass} placeholder="Örn: Coca Cola 1L" value={form.name} onChange={(e) => set("name", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Barkod</span>
          <input className={inputClass} placeholder="869xxxxxxxxxx" value={form.barcode ?? ""} onChange={(e) => set("barcode", e.target.value)} />
        </label>
        <label>
          <span className={labelClass}>Kategori</span>
          <select required className={inputClass} value={form.category_id ?? ""} onChange={(e) => set("category_id", e.target.value)}>
            <option value="">Kategori seçin...</option>
            {categories.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span className={labelClass}>Alış Fiyatı</span>
          <div className="relative">
            <span className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground">₺</span>
            <NumberInput step="0.01" min="0" required className={inputClass + " pl-8"} value={form.purchase_price} parse={number_of} onValueChange={(n) => set("purchase_price", n)} />
          </div>
        </label>
        <label>
          <span className={labelClass + " flex justify-between"}>
            Satış Fiyatı
            {margin !== null && <span className="px-2 rounded-md bg-emerald-500/15 text-emerald-600">%{margin.toFixed(1)} Marj</span>}
          </span>
          <div className="relative">
            <span className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground">₺</span>
            <NumberInput step="0.01" min="0.01" required className={inputClass + " pl-8"} value={form.sale_price} parse={number_of} onValueChange={(n) => set("sale_price", n)} />
          </div>
        </label>
        <label>
          <span className={labelClass}>Stok Miktarı</span>
          <div className="flex gap-2">
            <NumberInput step="0.001" min="0" required className={inputClass} value={form.stock_quantity} parse={number_of} onValueChange={(n) => set("stock_quantity", n)} />
            <select aria-label="Birim" className={inputClass + " w-32"} value={form.unit} onChange={(e) => set("unit", e.target.value)}>
              {UNITS.map((u) => (
                <option key={u}>{u}</option>
              ))}
            </select>
          </div>
        </label>
        <label>
          <span className={labelClass}>Kritik Stok Seviyesi</span>
          <NumberInput step="0.001" min="0" className={inputClass} value={form.min_stock_level} parse={number_of} onValueChange={(n) => set("min_stock_level", n)} />
        </label>
        <div className="col-span-2">
          <span className={labelClass}>KDV Oranı (%)</span>
          <div className="flex gap-2">
            {RATES.map((r) => (
              <button
                type="button"
                key={r}
                className={"px-5 py-2 rounded-xl font-black text-sm " + (form.tax_rate === r ? "bg-primary text-white" : "bg-secondary")}
                onClick={() => set("tax_rate", r)}
              >
                %{r}
              </button>
            ))}
          </div>
        </div>
        <FormButtons cancel="VAZGEÇ" onCancel={onClose} saving={saving} spanRow>
          {product ? "GÜNCELLE" : "ÜRÜNÜ KAYDET"}
        </FormButtons>
      </form>
    </Modal>
  );
}
