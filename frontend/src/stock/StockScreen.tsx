import { AlertTriangle, ArrowRightLeft, ClipboardCheck, History, Package, PackagePlus, Pencil, Plus, Search, Star, Tag, Tags, Trash2, TrendingUp, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { take_label_dialog_request } from "../common/page_flags";
import type { Product, ProductCategory } from "../common/records";
import BranchTransferDialog from "./BranchTransferDialog";
import CategoryManager from "./CategoryManager";
import GoodsReceiptDialog from "./GoodsReceiptDialog";
import ProductForm from "./ProductForm";
import ShelfLabelDialog from "./ShelfLabelDialog";
import StockCountDialog from "./StockCountDialog";

type Scheme = "blue" | "red" | "purple" | "emerald";
const SCHEMES: Record<Scheme, string> = {
  blue: "bg-blue-500/10 text-blue-500",
  red: "bg-red-500/10 text-red-500",
  purple: "bg-purple-500/10 text-purple-500",
  emerald: "bg-emerald-500/10 text-emerald-500",
};

export function StatCard({ title, value, icon: Icon, scheme }: { title: string; value: string | number; icon: LucideIcon; scheme: Scheme }) {
  return (
    <div className="rounded-3xl bg-card border border-border p-5 flex items-center gap-4 shadow-sm">
      <div className={"w-12 h-12 rounded-2xl flex items-center justify-center " + SCHEMES[scheme]}>
        <Icon size={22} />
      </div>
      <div>
        <div className="text-[11px] font-black tracking-widest text-muted-foreground">{title}</div>
        <div className="text-2xl font-black tabular-nums">{value}</div>
      </div>
    </div>
  );
}

export function QuickActionButton({ label, icon: Icon, onClick, full = false }: { label: string; icon: LucideIcon; onClick?: () => void; full?: boolean }) {
  return (
    <button className={"flex items-center gap-3 px-4 py-3 rounded-2xl bg-secondary hover:bg-primary hover:text-white transition-colors font-bold text-sm " + (full ? "col-span-2" : "")} onClick={onClick}>
      <Icon size={18} />
      {label}
    </button>
  );
}

export function is_critical(p: Product): boolean {
  return p.stock_quantity <= p.min_stock_level;
}

export function stock_text(p: Product): string {
  return (p.unit === "Kg" ? p.stock_quantity.toFixed(3) : p.stock_quantity.toFixed(0)) + " " + p.unit;
}

export function matches_search(p: Product, text: string, filter: string): boolean {
  const byText = p.name.toLowerCase().includes(text.toLowerCase()) || (p.barcode ?? "").includes(text);
  return byText && (filter === "all" || p.category_id === filter);
}

export default function StockScreen() {
  const [products, setProducts] = useState<Product[]>([]);
  const [categories, setCategories] = useState<ProductCategory[]>([]);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState("all");
  const [loading, setLoading] = useState(true);
  const [formOpen, setFormOpen] = useState(false);
  const [categoriesOpen, setCategoriesOpen] = useState(false);
  const [labelOpen, setLabelOpen] = useState(false);
  const [receiptOpen, setReceiptOpen] = useState(false);
  const [countOpen, setCountOpen] = useState(false);
  const [transferOpen, setTransferOpen] = useState(false);
  const [formProduct, setFormProduct] = useState<Product | null>(null);
  const [labelProduct, setLabelProduct] = useState<Product | null>(null);

  const load = useCallback(async () => {
    try {
      const [p, c] = await Promise.all([invoke_command<Product[]>("get_products"), invoke_command<ProductCategory[]>("get_categories")]);
      setProducts(p.filter((x) => x.is_active));
      setCategories(c);
    } catch (err) {
      console.error("Stok verileri alınamadı:", err);
      void show_error("Veri Hatası", "Stok verileri alınamadı.");
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
    if (take_label_dialog_request()) setLabelOpen(true);
  }, [load]);

  const toggleFavorite = async (p: Product) => {
    try {
      await invoke_command("toggle_favorite", { id: p.id, isFavorite: !p.is_favorite });
      await load();
    } catch (err) {
      void show_error("Hata", error_text(err));
    }
  };

  const remove = async (p: Product) => {
    const r = await ask_confirm("Ürünü Sil", `"${p.name}" isimli ürünü silmek istediğinize emin misiniz?`, "Evet, Sil");
    if (!r.isConfirmed) return;
    try {
      await invoke_command("delete_product", { id: p.id });
      void show_success("Başarılı", "Ürün başarıyla silindi.");
      await load();
    } catch (err) {
      void show_error("Hata", error_text(err));
    }
  };

  const critical = products.filter(is_critical).length;
  const value = products.reduce((s, p) => s + p.stock_quantity * (p.purchase_price || 0), 0);
  const shown = products.filter((p) => matches_search(p, search, filter));
  const categoryOf = (id: string | null | undefined) => categories.find((c) => c.id === id);
  const reload = () => void load();

  return (
    <div className="space-y-6 text-foreground" data-testid="stock-screen">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-3xl font-black">Stok & Envanter</h1>
          <p className="text-muted-foreground text-sm">Ürün stokları, depo hareketleri ve sayım işlemleri</p>
        </div>
        <div className="flex gap-3">
          <button className="px-5 py-3 rounded-2xl bg-amber-500 text-white font-black text-sm animate-pulse flex items-center gap-2" onClick={() => setLabelOpen(true)}>
            <Tag size={16} /> RAF ETİKETİ YAZDIR
          </button>
          <button className="px-5 py-3 rounded-2xl bg-secondary font-black text-sm flex items-center gap-2" onClick={() => setCategoriesOpen(true)}>
            <Tags size={16} /> Kategoriler
          </button>
          <button
            className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center gap-2"
            onClick={() => {
              setFormProduct(null);
              setFormOpen(true);
            }}
          >
            <Plus size={16} /> Yeni Ürün
          </button>
        </div>
      </div>

      <div className="grid grid-cols-2 xl:grid-cols-4 gap-4">
        <StatCard title="Toplam Ürün" value={products.length} icon={Package} scheme="blue" />
        <StatCard title="Kritik Stok" value={critical} icon={AlertTriangle} scheme="red" />
        <StatCard title="Şube Transferleri" value={0} icon={ArrowRightLeft} scheme="purple" />
        <StatCard title="Stok Değeri" value={"₺" + value.toLocaleString("tr-TR", { minimumFractionDigits: 2 })} icon={TrendingUp} scheme="emerald" />
      </div>

      <div className="grid xl:grid-cols-[18rem_1fr] gap-6">
        <aside className="space-y-6">
          <div className="rounded-3xl bg-card border border-border p-4">
            <h3 className="text-xs font-black tracking-widest text-muted-foreground mb-3">Kategori Filtresi</h3>
            <div className="space-y-1">
              <button className={"w-full flex justify-between px-3 py-2 rounded-xl text-sm font-bold " + (filter === "all" ? "bg-primary text-white" : "hover:bg-secondary")} onClick={() => setFilter("all")}>
                <span>Etiket Yok</span>
                <span>{products.length}</span>
              </button>
              {categories.map((c) => (
                <button
                  key={c.id}
                  className={"w-full flex items-center gap-2 px-3 py-2 rounded-xl text-sm font-bold " + (filter === c.id ? "bg-primary text-white" : "hover:bg-secondary")}
                  onClick={() => setFilter(c.id)}
                >
                  <span className={(c.color ?? "") + " w-1.5 h-5 rounded-full"} />
                  <span className="flex-1 text-left">{c.name}</span>
                  <span>{products.filter((p) => p.category_id === c.id).length}</span>
                </button>
              ))}
            </div>
          </div>
          <div className="rounded-3xl bg-card border border-border p-4">
            <h3 className="text-xs font-black tracking-widest text-muted-foreground mb-3">Hızlı İşlemler</h3>
            <div className="grid grid-cols-1 gap-2">
              <QuickActionButton label="Mal Kabul (Alış)" icon={PackagePlus} onClick={() => setReceiptOpen(true)} />
              <QuickActionButton label="Stok Sayımı" icon={ClipboardCheck} onClick={() => setCountOpen(true)} />
              <QuickActionButton label="Raf Etiketi Yazdır" icon={Tag} onClick={() => setLabelOpen(true)} />
              <QuickActionButton label="Şubeye Gönder" icon={ArrowRightLeft} onClick={() => setTransferOpen(true)} />
              <QuickActionButton label="Hareket Geçmişi" icon={History} />
            </div>
          </div>
        </aside>

        <section className="rounded-3xl bg-card border border-border overflow-hidden">
          <div className="p-4 border-b border-border relative">
            <Search size={18} className="absolute left-8 top-1/2 -translate-y-1/2 text-muted-foreground" />
            <input className="w-full pl-12 pr-4 py-3 rounded-2xl bg-secondary outline-none" placeholder="Ürün adı veya barkod ile listeyi filtrele..." value={search} onChange={(e) => setSearch(e.target.value)} />
          </div>
          <table className="w-full text-sm">
            <thead>
              <tr className="text-left text-[11px] font-black tracking-widest text-muted-foreground">
                <th className="px-4 py-3">Ürün Detayı</th>
                <th>Stok / Birim</th>
                <th>Fiyat (Satış)</th>
                <th className="text-right px-4">Düzenle</th>
              </tr>
            </thead>
            <tbody>
              {loading && (
                <tr>
                  <td colSpan={4} className="text-center py-10 text-muted-foreground">
                    Veriler Hazırlanıyor...
                  </td>
                </tr>
              )}
              {!loading && shown.length === 0 && (
                <tr>
                  <td colSpan={4} className="text-center py-10 text-muted-foreground">
                    Eşleşen ürün bulunamadı.
                  </td>
                </tr>
              )}
              {!loading &&
                shown.map((p) => {
                  const cat = categoryOf(p.category_id);
                  const crit = is_critical(p);
                  return (
                    <tr key={p.id} className="border-t border-border hover:bg-secondary/40" data-testid="stock-row">
                      <td className="px-4 py-3">
                        <div className="flex items-center gap-3">
                          <button aria-label="Favori" className={p.is_favorite ? "text-amber-400" : "text-muted-foreground/40"} onClick={() => void toggleFavorite(p)}>
                            <Star size={16} fill={p.is_favorite ? "currentColor" : "none"} />
                          </button>
                          <div>
                            <div className="font-bold">{p.name}</div>
                            <div className="flex gap-1 mt-1">
                              <span className="px-2 py-0.5 rounded-md bg-secondary text-[10px] font-mono">{p.barcode || "NO-BARCODE"}</span>
                              <span className={"px-2 py-0.5 rounded-md text-[10px] font-bold " + (cat?.color ? "bg-primary/15 text-primary" : "bg-secondary")}>{cat ? cat.name : "GENEL"}</span>
                            </div>
                          </div>
                        </div>
                      </td>
                      <td>
                        <span className={crit ? "text-red-500 font-black animate-pulse" : "font-bold"}>{stock_text(p)}</span>
                        {crit && (
                          <span className="text-red-500 text-[11px] font-bold inline-flex items-center gap-1">
                            <AlertTriangle size={12} /> Kritik Seviye
                          </span>
                        )}
                      </td>
                      <td className="font-black">₺{p.sale_price.toFixed(2)}</td>
                      <td className="px-4 text-right whitespace-nowrap">
                        <button
                          title="Etiket Yazdır"
                          aria-label="Etiket Yazdır"
                          className="p-2 rounded-lg hover:bg-secondary"
                          onClick={() => {
                            setLabelProduct(p);
                            setLabelOpen(true);
                          }}
                        >
                          <Tag size={16} />
                        </button>
                        <button
                          aria-label="Düzenle"
                          className="p-2 rounded-lg hover:bg-secondary"
                          onClick={() => {
                            setFormProduct(p);
                            setFormOpen(true);
                          }}
                        >
                          <Pencil size={16} />
                        </button>
                        <button aria-label="Sil" className="p-2 rounded-lg hover:bg-red-500/10 text-red-500" onClick={() => void remove(p)}>
                          <Trash2 size={16} />
                        </button>
                      </td>
                    </tr>
                  );
                })}
            </tbody>
          </table>
        </section>
      </div>

      <ProductForm open={formOpen} product={formProduct} categories={categories} onClose={() => setFormOpen(false)} onSaved={reload} />
      <CategoryManager open={categoriesOpen} onClose={() => setCategoriesOpen(false)} onChanged={reload} />
      <ShelfLabelDialog open={labelOpen} products={products} product={labelProduct} onClose={() => setLabelOpen(false)} />
      <GoodsReceiptDialog open={receiptOpen} products={products} onClose={() => setReceiptOpen(false)} onDone={reload} />
      <StockCountDialog open={countOpen} products={products} onClose={() => setCountOpen(false)} onDone={reload} />
      <BranchTransferDialog open={transferOpen} products={products} onClose={() => setTransferOpen(false)} onDone={reload} />
    </div>
  );
}
