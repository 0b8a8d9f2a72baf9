import { AlertTriangle, ArrowRightLeft, ClipboardCheck, History, Package, PackagePlus, Pencil, Plus, Star, Tag, Tags, Trash2, TrendingUp, type LucideIcon } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { take_label_dialog_request } from "../common/page_flags";
import FitFigure from "../common/FitFigure";
import { lira } from "../common/format";
import { EmptyText, ListPanel, SearchBar } from "../common/ListPanel";
import { keep_unchanged } from "../common/keep_unchanged";
import { load_products } from "../common/product_list";
import type { Product, ProductCategory } from "../common/records";
import { VirtualTable, type Column } from "../common/VirtualTable";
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
    <div className="rounded-3xl bg-card border border-border p-4 2xl:p-5 flex items-center gap-3 2xl:gap-4 shadow-sm" data-testid="stat-card">
      <div className={"w-10 h-10 2xl:w-12 2xl:h-12 shrink-0 rounded-2xl flex items-center justify-center " + SCHEMES[scheme]}>
        <Icon size={22} />
      </div>
      <div className="figure-box flex-1">
        <div className="text-[11px] font-black tracking-widest text-muted-foreground">{title}</div>
        <FitFigure text={String(value)} />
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

// The figures of the stat cards and the per-category counts in one pass over the list.
export function stock_figures(products: readonly Product[]) {
  let critical = 0;
  let value = 0;
  const perCategory = new Map<string, number>();
  for (const p of products) {
    if (is_critical(p)) critical++;
    value += p.stock_quantity * (p.purchase_price || 0);
    if (p.category_id != null) perCategory.set(p.category_id, (perCategory.get(p.category_id) ?? 0) + 1);
  }
  return { critical, value, perCategory };
}

// The dialogs get stable properties; drawn again only when those change, not with every row.
const ProductFormView = memo(ProductForm);
const ShelfLabelView = memo(ShelfLabelDialog);
const GoodsReceiptView = memo(GoodsReceiptDialog);
const StockCountView = memo(StockCountDialog);
const BranchTransferView = memo(BranchTransferDialog);

const productKey = (p: Product) => p.id;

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
      const [p, c] = await Promise.all([load_products(), invoke_command<ProductCategory[]>("get_categories")]);
      const active = p.filter((x) => x.is_active);
      setProducts((old) => keep_unchanged(old, active));
      setCategories((old) => keep_unchanged(old, c));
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

  const toggleFavorite = useCallback(
    async (p: Product) => {
      try {
        await invoke_command("toggle_favorite", { id: p.id, isFavorite: !p.is_favorite });
        await load();
      } catch (err) {
        void show_error("Hata", error_text(err));
      }
    },
    [load],
  );

  const remove = useCallback(
    async (p: Product) => {
      const r = await ask_confirm("Ürünü Sil", `"${p.name}" isimli ürünü silmek istediğinize emin misiniz?`, "Evet, Sil");
      if (!r.isConfirmed) return;
      try {
        await invoke_command("delete_product", { id: p.id });
        void show_success("Başarılı", "Ürün başarıyla silindi.");
        await load();
      } catch (err) {
        void show_error("Hata", error_text(err));
      }
    },
    [load],
  );

  const openLabel = useCallback((p: Product) => {
    setLabelProduct(p);
    setLabelOpen(true);
  }, []);
  const openEdit = useCallback((p: Product) => {
    setFormProduct(p);
    setFormOpen(true);
  }, []);

  const { critical, value, perCategory } = useMemo(() => stock_figures(products), [products]);
  // Without a text or a category every product matches.
  const shown = useMemo(() => (search === "" && filter === "all" ? products : products.filter((p) => matches_search(p, search, filter))), [products, search, filter]);
  const categoryById = useMemo(() => new Map(categories.map((c) => [c.id, c])), [categories]);
  const reload = useCallback(() => void load(), [load]);
  const closeForm = useCallback(() => setFormOpen(false), []);
  const closeCategories = useCallback(() => setCategoriesOpen(false), []);
  const closeLabel = useCallback(() => setLabelOpen(false), []);
  const closeReceipt = useCallback(() => setReceiptOpen(false), []);
  const closeCount = useCallback(() => setCountOpen(false), []);
  const closeTransfer = useCallback(() => setTransferOpen(false), []);

  const columns = useMemo<Column<Product>[]>(
    () => [
      {
        label: "Ürün Detayı",
        width: "minmax(0, 2.2fr)",
        className: "px-4",
        cell: (p) => {
          const cat = p.category_id != null ? categoryById.get(p.category_id) : undefined;
          return (
            <div className="flex items-center gap-3 py-3">
              <button aria-label="Favori" className={p.is_favorite ? "text-amber-400" : "text-muted-foreground/40"} onClick={() => void toggleFavorite(p)}>
                <Star size={16} fill={p.is_favorite ? "currentColor" : "none"} />
              </button>
              <div className="min-w-0">
                <div className="font-bold truncate">{p.name}</div>
                <div className="flex gap-1 mt-1">
                  <span className="px-2 py-0.5 rounded-md bg-secondary text-[10px] font-mono">{p.barcode || "NO-BARCODE"}</span>
                  <span className={"px-2 py-0.5 rounded-md text-[10px] font-bold " + (cat?.color ? "bg-primary/15 text-primary" : "bg-secondary")}>{cat ? cat.name : "GENEL"}</span>
                </div>
              </div>
            </div>
          );
        },
      },
      {
        label: "Stok / Birim",
        width: "minmax(0, 1fr)",
        cell: (p) => {
          const crit = is_critical(p);
          return (
            <>
              <span className={crit ? "text-red-500 font-black animate-pulse" : "font-bold"}>{stock_text(p)}</span>
              {crit && (
                <span className="text-red-500 text-[11px] font-bold inline-flex items-center gap-1">
                  <AlertTriangle size={12} /> Kritik Seviye
                </span>
              )}
            </>
          );
        },
      },
      { label: "Fiyat (Satış)", width: "minmax(0, 1fr)", className: "font-black", cell: (p) => lira(p.sale_price) },
      {
        label: "Düzenle",
        width: "9rem",
        className: "text-right px-4 whitespace-nowrap",
        cell: (p) => (
          <>
            <button title="Etiket Yazdır" aria-label="Etiket Yazdır" className="p-2 rounded-lg hover:bg-secondary" onClick={() => openLabel(p)}>
              <Tag size={16} />
            </button>
            <button aria-label="Düzenle" className="p-2 rounded-lg hover:bg-secondary" onClick={() => openEdit(p)}>
              <Pencil size={16} />
            </button>
            <button aria-label="Sil" className="p-2 rounded-lg hover:bg-red-500/10 text-red-500" onClick={() => void remove(p)}>
              <Trash2 size={16} />
            </button>
          </>
        ),
      },
    ],
    [categoryById, toggleFavorite, openLabel, openEdit, remove],
  );

  const placeholder = loading ? "Veriler Hazırlanıyor..." : shown.length === 0 ? "Eşleşen ürün bulunamadı." : undefined;

  return (
    <div className="min-h-full flex flex-col gap-6 text-foreground" data-testid="stock-screen">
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
        <StatCard title="Stok Değeri" value={lira(value, "tr2")} icon={TrendingUp} scheme="emerald" />
      </div>

      <div className="grow basis-0 grid grid-rows-[auto_minmax(28rem,1fr)] xl:grid-rows-[minmax(28rem,1fr)] xl:grid-cols-[18rem_1fr] gap-6">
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
                  <span>{perCategory.get(c.id) ?? 0}</span>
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

        <ListPanel size="min-h-0">
          <SearchBar placeholder="Ürün adı veya barkod ile listeyi filtrele..." value={search} onChange={setSearch} takesCodes />
          <VirtualTable
            rows={shown}
            rowKey={productKey}
            columns={columns}
            label="Ürünler"
            estimateRowHeight={69}
            rowTestId="stock-row"
            rowClassName="hover:bg-secondary/40"
            placeholder={placeholder && <EmptyText>{placeholder}</EmptyText>}
          />
        </ListPanel>
      </div>

      <ProductFormView open={formOpen} product={formProduct} categories={categories} onClose={closeForm} onSaved={reload} />
      <CategoryManager open={categoriesOpen} onClose={closeCategories} onChanged={reload} />
      <ShelfLabelView open={labelOpen} products={products} product={labelProduct} onClose={closeLabel} />
      <GoodsReceiptView open={receiptOpen} products={products} onClose={closeReceipt} onDone={reload} />
      <StockCountView open={countOpen} products={products} onClose={closeCount} onDone={reload} />
      <BranchTransferView open={transferOpen} products={products} onClose={closeTransfer} onDone={reload} />
    </div>
  );
}
