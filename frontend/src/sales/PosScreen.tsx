import {
  ClipboardList,
  History,
  Keyboard,
  LayoutGrid,
  Loader2,
  Minus,
  Package,
  PauseCircle,
  Plus,
  Printer,
  Scale,
  Search,
  Star,
  Tag,
  Users,
  X,
} from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { ask_confirm, show_error, show_toast } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import type { PosScreenProps } from "../shell/module_registry";
import { is_weighed_unit, parse_barcode_input, weighed_quantity } from "./barcode_entry";
import { contained_tax, line_tax_rate, useBasketStore, type PaymentMethod } from "./basket_store";
import { request_label_dialog, set_settings_sub_tab } from "../common/page_flags";
import { print_receipt_html } from "../common/print_templates";
import { is_shortcut_key, shortcut_action, shortcut_map, type ShortcutMap } from "./shortcuts";
import type { Customer, Product, ProductCategory } from "../common/records";
import { use_scale } from "../common/use_scale";

const money = (n: number) => "₺" + n.toFixed(2);

type Filter = { kind: "all" } | { kind: "fav" } | { kind: "category"; id: string };

export default function PosScreen({ setActiveTab }: PosScreenProps) {
  const basket = useBasketStore((s) => s.basket);
  const total = useBasketStore((s) => s.total);
  const addToBasket = useBasketStore((s) => s.addToBasket);
  const updateQuantity = useBasketStore((s) => s.updateQuantity);
  const removeFromBasket = useBasketStore((s) => s.removeFromBasket);
  const clearBasket = useBasketStore((s) => s.clearBasket);
  const isPaymentModalOpen = useBasketStore((s) => s.isPaymentModalOpen);

  const [products, setProducts] = useState<Product[]>([]);
  const [categories, setCategories] = useState<ProductCategory[]>([]);
  const [, setCustomers] = useState<Customer[]>([]);
  const [shortcuts, setShortcuts] = useState<ShortcutMap | null>(null);
  const [barcode, setBarcode] = useState("");
  const [searching, setSearching] = useState(false);
  const [filter, setFilter] = useState<Filter>({ kind: "all" });
  const [showKeypad, setShowKeypad] = useState(false);
  const [showScalePanel, setShowScalePanel] = useState(false);
  const [showQuickMenu, setShowQuickMenu] = useState(false);
  const [customerSearch, setCustomerSearch] = useState(false);
  const [quickReceipt, setQuickReceipt] = useState(true);
  const [tare, setTare] = useState(0);
  const barcodeRef = useRef<HTMLInputElement>(null);
  const { weight, isConnected } = use_scale();

  useEffect(() => {
    Promise.all([
      invoke_command<Product[]>("get_products"),
      invoke_command<ProductCategory[]>("get_categories"),
      invoke_command<Customer[]>("get_customers"),
      invoke_command<Record<string, unknown>>("get_app_settings"),
    ])
      .then(([p, c, cu, settings]) => {
        setProducts(p);
        setCategories(c);
        setCustomers(cu);
        setShortcuts(shortcut_map(settings?.shortcuts));
      })
      .catch((err) => console.error("Satış ekranı verileri alınamadı:", err));
  }, []);

  const focusBarcode = useCallback(() => barcodeRef.current?.focus(), []);

  const handleBarcode = async () => {
    if (barcode === "") return;
    setSearching(true);
    try {
      const parsed = parse_barcode_input(barcode);
      if (!parsed.ok) {
        show_toast("Geçersiz Miktar", parsed.error);
        return;
      }
      let product: Product | null;
      try {
        product = await invoke_command<Product | null>("search_product", { barcode: parsed.barcode });
      } catch (err) {
        console.error("Ürün aranamadı:", err);
        return;
      }
      if (!product) {
        void show_error("Ürün Bulunamadı", "Bu barkoda ait ürün sistemde kayıtlı değil.");
        return;
      }
      let qty = parsed.multiplier;
      if (is_weighed_unit(product.unit)) {
        if (!(isConnected && weight.value > 0)) {
          void show_error("Terazi Hatası", "Terazi üzerinde ürün bulunamadı. Lütfen ürünü teraziye koyun.");
          return;
        }
        qty = weighed_quantity(weight.value, tare, product.tare_weight, parsed.multiplier);
      }
      addToBasket(product, qty);
      setBarcode("");
      show_toast(parsed.multiplier > 1 ? `${parsed.multiplier} adet ${product.name} sepete eklendi.` : `${product.name} sepete eklendi.`);
    } finally {
      setSearching(false);
      focusBarcode();
    }
  };

  const handleTile = (p: Product) => {
    let qty = 1;
    if (is_weighed_unit(p.unit)) {
      if (!(isConnected && weight.value > 0)) {
        void show_error("Terazi Hatası", "Terazi bağlı değil veya üzerinde yük yok.");
        return;
      }
      qty = weighed_quantity(weight.value, tare, p.tare_weight);
    }
    addToBasket(p, qty);
    show_toast(`${p.name} eklendi`);
  };

  const toggleFavorite = async (p: Product) => {
    try {
      await invoke_command("toggle_favorite", { id: p.id, isFavorite: !p.is_favorite });
      setProducts((list) => list.map((x) => (x.id === p.id ? { ...x, is_favorite: !p.is_favorite } : x)));
    } catch (err) {
      void show_error("Hata", error_text(err));
    }
  };

  const handlePayment = async (method: PaymentMethod) => {
    const state = useBasketStore.getState();
    const lines = [...state.basket];
    const amount = state.total;
    if (lines.length === 0) return;
    let taken = false;
    try {
      const answer = await invoke_command<string>("trigger_pos_payment", { amount, paymentMethod: method });
      show_toast(String(answer));
      taken = true;
    } catch (err) {
      console.error("POS terminal error:", err);
      if (method === "CREDIT_CARD") {
        const r = await ask_confirm(
          "Terminal Bağlantı Hatası",
          "Banka POS terminaline ulaşılamadı. İşleme manuel (pos cihazı olmadan) devam edilip yerel yazıcıdan bilgi fişi kesilsin mi?",
          "Evet, Devam Et",
        );
        if (!r.isConfirmed) return;
      }
    }
    try {
      await state.checkout(method);
      if (!taken) {
        if (quickReceipt) {
          try {
            await invoke_command("print_receipt", { saleId: "LAST" });
            show_toast("Satış tamamlandı ve yerel fiş yazdırıldı.");
          } catch {
            await show_error("Yazdırma Hatası", "Satış başarılı ancak yerel fiş yazdırılamadı.");
          }
        } else {
          const r = await ask_confirm("Satış Başarılı", "Satış tamamlandı. Fiş yazdırmak ister misiniz?", "PROFESYONEL FİŞ (A4/PDF)", {
            icon: "success",
            cancelText: "HIZLI TERMAL ÇIKTI",
          });
          if (r.isConfirmed) {
            // The same rates as the sale's own tax amounts: the product's, else the shop default.
            const vat = lines.reduce((s, l) => s + contained_tax(l.total, line_tax_rate(l, state.taxRate)), 0);
            await print_receipt_html("Satış Fişi", lines, amount, "QUORVEX POS", vat);
          } else if (r.dismiss === "cancel") {
            await invoke_command("print_receipt", { saleId: "LAST" }).catch(() => undefined);
          }
        }
      }
      show_toast("Satış başarıyla tamamlandı.");
    } catch (err) {
      void show_error("Ödeme Hatası", error_text(err));
    }
  };

  // The key handler reads the latest state through this ref, so it never acts on an old basket.
  const paymentRef = useRef(handlePayment);
  paymentRef.current = handlePayment;

  useEffect(() => {
    if (!shortcuts) return;
    const onKey = (e: KeyboardEvent) => {
      if (window.location.hash.includes("settings")) return;
      if (!is_shortcut_key(e.key, shortcuts)) return;
      e.preventDefault();
      e.stopPropagation();
      const action = shortcut_action(e.key, shortcuts);
      const hasLines = useBasketStore.getState().basket.length > 0;
      switch (action) {
        case "focus_barcode":
          focusBarcode();
          break;
        case "cancel_sale":
        case "clear_basket":
          useBasketStore.getState().clearBasket();
          show_toast("Satış İptal Edildi");
          break;
        case "open_customer_search":
          setCustomerSearch(true);
          break;
        case "complete_payment_cash":
          if (hasLines) void paymentRef.current("CASH");
          break;
        case "complete_payment_card":
          if (hasLines) void paymentRef.current("CREDIT_CARD");
          break;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shortcuts, focusBarcode]);

  // Keeps the scanner's input landing in the barcode field.
  const focusState = useRef({ isPaymentModalOpen, customerSearch, showQuickMenu });
  focusState.current = { isPaymentModalOpen, customerSearch, showQuickMenu };
  useEffect(() => {
    const timer = setInterval(() => {
      const s = focusState.current;
      const active = document.activeElement;
      if (active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement || active instanceof HTMLSelectElement) return;
      if (s.isPaymentModalOpen || s.customerSearch || s.showQuickMenu) return;
      barcodeRef.current?.focus();
    }, 1000);
    return () => clearInterval(timer);
  }, []);

  const visible = products.filter((p) =>
    filter.kind === "all" ? true : filter.kind === "fav" ? p.is_favorite : p.category_id === filter.id,
  );
  const itemCount = basket.reduce((s, l) => s + l.quantity, 0);
  const net = weight.value - tare;

  const keypadPress = (k: string) => {
    if (k === "⌫") setBarcode((t) => t.slice(0, -1));
    else setBarcode((t) => t + k);
  };

  const chip = (active: boolean) =>
    "px-4 py-2 rounded-xl text-xs font-black tracking-wider whitespace-nowrap transition-colors " +
    (active ? "bg-primary text-white shadow-lg shadow-primary/30" : "bg-secondary text-muted-foreground hover:text-foreground");

  const quickMenu: Array<{ label: string; line: string; icon: typeof History; run: () => void }> = [
    { label: "Satış Geçmişi", line: "Son işlemleri incele", icon: History, run: () => setActiveTab("reports") },
    { label: "Etiket Yazdır", line: "Raf etiketi oluştur", icon: Tag, run: () => (request_label_dialog(), setActiveTab("stock")) },
    { label: "Ürün Yönetimi", line: "Hızlı stok güncelle", icon: Package, run: () => setActiveTab("stock") },
    { label: "Cari İşlemler", line: "Müşteri bakiyeleri", icon: Users, run: () => setActiveTab("crm") },
    { label: "Terazi Ayarı", line: "Bağlantı kontrolü", icon: Scale, run: () => (set_settings_sub_tab("printer"), setActiveTab("settings")) },
    { label: "Kısayollar", line: "Tuş atamalarını gör", icon: Keyboard, run: () => (set_settings_sub_tab("shortcuts"), setActiveTab("settings")) },
    { label: "Bekleyen Satışlar", line: "Park edilmiş fişler", icon: PauseCircle, run: () => undefined },
    { label: "Menüyü Kapat", line: "Geri dön", icon: X, run: () => setShowQuickMenu(false) },
  ];

  return (
    <div className="h-full flex flex-col lg:flex-row gap-4 p-2 text-foreground" data-testid="pos-screen">
      {/* Basket */}
      <section className="lg:w-[38%] flex flex-col gap-3 min-h-0">
        <div className="rounded-3xl p-5 bg-gradient-to-br from-blue-600 to-indigo-700 text-white shadow-xl">
          <div className="text-[11px] font-black tracking-[0.25em] opacity-80">TOPLAM TUTAR</div>
          <div className="text-5xl font-black tabular-nums mt-1" data-testid="pos-total">
            {money(total)}
          </div>
          <div className="text-xs font-bold opacity-80 mt-1">
            {basket.length} KALEM / {itemCount.toFixed(0)} ADET
          </div>
        </div>

        <div className="flex-1 min-h-0 flex flex-col rounded-3xl bg-card border border-border shadow-sm overflow-hidden">
          <div className="flex items-center justify-between px-4 py-3 border-b border-border">
            <span className="text-xs font-black tracking-widest text-muted-foreground">SEPET LİSTESİ</span>
            <button className="text-xs font-black text-red-500 hover:underline" onClick={clearBasket}>
              TEMİZLE
            </button>
          </div>
          <div className="grid grid-cols-[1fr_auto_auto] gap-2 px-4 py-2 text-[10px] font-black tracking-widest text-muted-foreground">
            <span>ÜRÜN</span>
            <span className="text-center w-28">ADET</span>
            <span className="text-right w-24">TUTAR</span>
          </div>
          <ul className="flex-1 overflow-y-auto px-2" aria-label="Sepet">
            {basket.length === 0 && (
              <li className="h-full flex flex-col items-center justify-center py-10 text-muted-foreground opacity-60">
                <ClipboardList size={40} />
                <span className="mt-2 text-sm font-black tracking-widest">SEPET BOŞ</span>
              </li>
            )}
            {basket.map((l) => (
              <li key={l.id} className="grid grid-cols-[1fr_auto_auto] gap-2 items-center px-2 py-2 rounded-xl hover:bg-secondary/60" data-testid="basket-line">
                <div className="min-w-0">
                  <div className="font-bold truncate">{l.name}</div>
                  <div className="text-[11px] text-muted-foreground">
                    {money(l.sale_price)} / {l.unit}
                  </div>
                </div>
                <div className="flex items-center gap-1 w-28 justify-center">
                  <button aria-label="Azalt" className="p-1 rounded-lg bg-secondary" onClick={() => updateQuantity(l.id, -1)}>
                    <Minus size={14} />
                  </button>
                  <span className="w-12 text-center font-black tabular-nums" data-testid="basket-qty">
                    {Number.isInteger(l.quantity) ? l.quantity : l.quantity.toFixed(3)}
                  </span>
                  <button aria-label="Artır" className="p-1 rounded-lg bg-secondary" onClick={() => updateQuantity(l.id, 1)}>
                    <Plus size={14} />
                  </button>
                </div>
                <div className="w-24 text-right">
                  <div className="font-black tabular-nums">{money(l.total)}</div>
                  <button className="text-[10px] font-black text-red-500" onClick={() => removeFromBasket(l.id)}>
                    SİL
                  </button>
                </div>
              </li>
            ))}
          </ul>
        </div>

        <div className="grid grid-cols-2 gap-3">
          <button
            className="relative py-5 rounded-2xl bg-emerald-500 hover:bg-emerald-600 disabled:opacity-40 text-white text-xl font-black shadow-lg"
            disabled={basket.length === 0}
            onClick={() => void handlePayment("CASH")}
          >
            NAKİT
            <span className="absolute top-2 right-3 text-[10px] opacity-80">F12</span>
          </button>
          <button
            className="relative py-5 rounded-2xl bg-blue-500 hover:bg-blue-600 disabled:opacity-40 text-white text-xl font-black shadow-lg"
            disabled={basket.length === 0}
            onClick={() => void handlePayment("CREDIT_CARD")}
          >
            KART
            <span className="absolute top-2 right-3 text-[10px] opacity-80">F11</span>
          </button>
        </div>
      </section>

      {/* Entry and grid */}
      <section className="flex-1 flex flex-col gap-3 min-h-0">
        <div className="flex gap-3 items-stretch">
          <div className="flex-1 relative">
            <Search className="absolute left-4 top-1/2 -translate-y-1/2 text-muted-foreground" size={20} />
            <input
              ref={barcodeRef}
              aria-label="Barkod"
              inputMode="decimal"
              autoFocus
              value={barcode}
              onChange={(e) => setBarcode(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") void handleBarcode();
              }}
              placeholder="BARKOD VEYA ÜRÜN ARA..."
              className="w-full h-14 pl-12 pr-12 rounded-2xl bg-card border border-border text-lg font-bold tracking-wide outline-none focus:ring-2 focus:ring-primary"
            />
            {searching && <Loader2 className="absolute right-4 top-1/2 -translate-y-1/2 animate-spin text-primary" size={20} />}
          </div>
          <button
            aria-label="Tuş Takımı"
            className={"w-14 rounded-2xl border border-border flex items-center justify-center " + (showKeypad ? "bg-primary text-white" : "bg-card")}
            onClick={() => setShowKeypad((v) => !v)}
          >
            <Keyboard size={22} />
          </button>
          <button
            className="w-40 rounded-2xl bg-card border border-border px-3 text-left"
            onClick={() => setShowScalePanel(true)}
            data-testid="weight-box"
          >
            <div className="text-[10px] font-black tracking-widest text-muted-foreground flex items-center gap-1">
              <Scale size={12} /> AĞIRLIK
            </div>
            <div className="text-xl font-black tabular-nums">{isConnected ? net.toFixed(3) : "---"}</div>
          </button>
        </div>

        <div className="flex gap-2 overflow-x-auto pb-1">
          <button className={chip(filter.kind === "all")} onClick={() => setFilter({ kind: "all" })}>
            <LayoutGrid size={12} className="inline mr-1" />
            TÜMÜ
          </button>
          <button className={chip(filter.kind === "fav")} onClick={() => setFilter({ kind: "fav" })}>
            <Star size={12} className="inline mr-1" />
            FAVORİLER
          </button>
          {categories.map((c) => (
            <button key={c.id} className={chip(filter.kind === "category" && filter.id === c.id)} onClick={() => setFilter({ kind: "category", id: c.id })}>
              {c.name.toUpperCase()}
            </button>
          ))}
        </div>

        <div className="flex-1 min-h-0 overflow-y-auto grid grid-cols-2 md:grid-cols-3 xl:grid-cols-4 gap-3 content-start" aria-label="Ürünler">
          {visible.map((p) => (
            <div
              key={p.id}
              role="button"
              tabIndex={-1}
              data-testid="product-tile"
              onClick={() => handleTile(p)}
              className="relative text-left p-4 rounded-2xl bg-card border border-border hover:border-primary hover:shadow-lg transition-all cursor-pointer"
            >
              <button
                aria-label="Favori"
                className={"absolute top-3 right-3 " + (p.is_favorite ? "text-amber-400" : "text-muted-foreground/40")}
                onClick={(e) => {
                  e.stopPropagation();
                  void toggleFavorite(p);
                }}
              >
                <Star size={16} fill={p.is_favorite ? "currentColor" : "none"} />
              </button>
              <div className="w-10 h-10 rounded-xl bg-secondary flex items-center justify-center text-primary mb-3">
                {is_weighed_unit(p.unit) ? <Scale size={20} /> : <Package size={20} />}
              </div>
              <div className="font-bold leading-tight line-clamp-2 pr-4">{p.name}</div>
              <div className="mt-1 text-lg font-black text-primary tabular-nums">{money(p.sale_price)}</div>
            </div>
          ))}
        </div>

        {showKeypad && (
          <div className="grid grid-cols-3 gap-2 p-3 rounded-2xl bg-card border border-border">
            {["7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ".", "⌫"].map((k) => (
              <button key={k} className="py-3 rounded-xl bg-secondary text-xl font-black" onClick={() => keypadPress(k)}>
                {k}
              </button>
            ))}
            <button className="py-3 rounded-xl bg-red-500/10 text-red-500 font-black" onClick={() => setBarcode("")}>
              TEMİZLE
            </button>
            <button className="col-span-2 py-3 rounded-xl bg-primary text-white font-black" onClick={() => void handleBarcode()}>
              GİRİŞ (OK)
            </button>
          </div>
        )}

        <div className="flex items-center gap-3">
          <button className="px-5 py-3 rounded-2xl bg-foreground text-background font-black text-sm" onClick={() => setShowQuickMenu((v) => !v)}>
            ANA MENÜ
          </button>
          <button
            className={"px-5 py-3 rounded-2xl font-black text-sm flex items-center gap-2 " + (quickReceipt ? "bg-emerald-500/15 text-emerald-600" : "bg-secondary text-muted-foreground")}
            onClick={() => setQuickReceipt((v) => !v)}
          >
            <Printer size={16} />
            {quickReceipt ? "HIZLI FİŞ: AÇIK" : "HIZLI FİŞ: KAPALI"}
          </button>
          <div className="flex-1" />
          <button aria-label="Satış Geçmişi" className="p-3 rounded-2xl bg-secondary" onClick={() => setActiveTab("reports")}>
            <History size={18} />
          </button>
          <button aria-label="Müşteriler" className="p-3 rounded-2xl bg-secondary" onClick={() => setActiveTab("crm")}>
            <Users size={18} />
          </button>
        </div>
      </section>

      {showScalePanel && (
        <div className="fixed inset-0 z-50 bg-black/50 flex items-center justify-center" onClick={() => setShowScalePanel(false)}>
          <div className="w-96 rounded-3xl bg-card p-6 shadow-2xl" onClick={(e) => e.stopPropagation()}>
            <div className="flex items-center justify-between mb-4">
              <h3 className="font-black tracking-widest">TERAZİ AYARI</h3>
              <button aria-label="Kapat" onClick={() => setShowScalePanel(false)}>
                <X size={18} />
              </button>
            </div>
            <div className="text-[10px] font-black tracking-widest text-muted-foreground">GÜNCEL AĞIRLIK</div>
            <div className="text-4xl font-black tabular-nums mb-3">
              {net.toFixed(3)} {weight.unit}
            </div>
            <div className="grid grid-cols-2 gap-3 text-sm mb-4">
              <div className="rounded-xl bg-secondary p-3">
                <div className="text-[10px] font-black text-muted-foreground">BRÜT AĞIRLIK</div>
                <div className="font-black">{weight.value}</div>
              </div>
              <div className="rounded-xl bg-secondary p-3">
                <div className="text-[10px] font-black text-muted-foreground">AKTİF DARA</div>
                <div className="font-black">{tare}</div>
              </div>
            </div>
            <div className="grid grid-cols-2 gap-3">
              <button className="py-3 rounded-xl bg-primary text-white font-black" onClick={() => setTare(weight.value)}>
                DARA AL
              </button>
              <button className="py-3 rounded-xl bg-secondary font-black" onClick={() => setTare(0)}>
                DARAYI SIFIRLA
              </button>
            </div>
          </div>
        </div>
      )}

      {showQuickMenu && (
        <div className="fixed inset-0 z-50 bg-black/60 backdrop-blur-sm flex items-center justify-center" onClick={() => setShowQuickMenu(false)}>
          <div className="grid grid-cols-4 gap-4 p-6">
            {quickMenu.map((m) => (
              <button
                key={m.label}
                className="w-44 h-36 rounded-3xl bg-card p-4 flex flex-col items-center justify-center gap-2 shadow-xl hover:scale-105 transition-transform"
                onClick={(e) => {
                  e.stopPropagation();
                  setShowQuickMenu(false);
                  m.run();
                }}
              >
                <m.icon size={28} className="text-primary" />
                <span className="font-black text-sm">{m.label}</span>
                <span className="text-[11px] text-muted-foreground">{m.line}</span>
              </button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
