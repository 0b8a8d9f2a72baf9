import {
  History,
  HandCoins,
  Keyboard,
  LayoutGrid,
  Loader2,
  Package,
  PauseCircle,
  Printer,
  Scale,
  Search,
  Star,
  Tag,
  Users,
  X,
} from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ask_confirm, show_error, show_toast } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import type { PosScreenProps } from "../shell/module_registry";
import { is_weighed_unit, parse_barcode_input, weighed_quantity } from "./barcode_entry";
import { contained_tax, line_tax_rate, useBasketStore, type PaymentMethod } from "./basket_store";
import { BasketList, TotalBox } from "./BasketPanel";
import CustomerPicker from "./CustomerPicker";
import PaymentPanel from "./PaymentPanel";
import TerminalWait from "./TerminalWait";
import { filter_products, positions_by_id, with_favorite, type Filter } from "./catalogue";
import ProductGrid from "./ProductGrid";
import { request_label_dialog, request_sale_history, set_settings_sub_tab } from "../common/page_flags";
import { print_receipt_html } from "../common/print_templates";
import { is_shortcut_key, shortcut_action, shortcut_map, type ShortcutMap } from "./shortcuts";
import type { Customer, Product, ProductCategory } from "../common/records";
import { use_scale } from "../common/use_scale";
import { load_products } from "../common/product_list";

const PaymentButtons = memo(function PaymentButtons({
  waiting,
  onPay,
  onPanel,
}: {
  waiting: boolean;
  onPay: (method: PaymentMethod) => void;
  onPanel: () => void;
}) {
  const empty = useBasketStore((s) => s.basket.length === 0);
  return (
    <div className="shrink-0 grid grid-cols-[1fr_1fr_auto] gap-3">
      <button
        className="relative py-4 rounded-2xl bg-emerald-500 hover:bg-emerald-600 disabled:opacity-40 text-white text-xl font-black shadow-lg"
        disabled={empty || waiting}
        onClick={() => onPay("CASH")}
      >
        NAKİT
        <span className="absolute top-2 right-3 text-[10px] opacity-80">F12</span>
      </button>
      <button
        className="relative py-4 rounded-2xl bg-blue-500 hover:bg-blue-600 disabled:opacity-40 text-white text-xl font-black shadow-lg"
        disabled={empty || waiting}
        onClick={() => onPay("CREDIT_CARD")}
      >
        KART
        <span className="absolute top-2 right-3 text-[10px] opacity-80">F11</span>
      </button>
      <button
        aria-label="Ödeme Paneli"
        title="Ödeme Paneli"
        className="w-20 rounded-2xl bg-card border border-border hover:border-primary disabled:opacity-40 flex flex-col items-center justify-center gap-1 text-[10px] font-black leading-tight"
        disabled={empty || waiting}
        onClick={onPanel}
      >
        <HandCoins size={20} className="text-primary" />
        ÖDEME PANELİ
      </button>
    </div>
  );
});

export default function PosScreen({ setActiveTab }: PosScreenProps) {
  const isPaymentModalOpen = useBasketStore((s) => s.isPaymentModalOpen);
  const selectedCustomerId = useBasketStore((s) => s.selectedCustomerId);

  const [products, setProducts] = useState<Product[]>([]);
  const [categories, setCategories] = useState<ProductCategory[]>([]);
  const [customers, setCustomers] = useState<Customer[]>([]);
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
  // The amount the terminal has been sent while its answer is awaited.
  const [terminalWait, setTerminalWait] = useState<number | null>(null);
  const [panelMethod, setPanelMethod] = useState<PaymentMethod>(() => (useBasketStore.getState().selectedCustomerId ? "ACCOUNT" : "CASH"));
  const paying = useRef(false);
  const barcodeRef = useRef<HTMLInputElement>(null);
  // Where each product sits in the loaded list; made at the first star, as the order never changes.
  const positions = useRef<Map<string, number> | null>(null);
  const { weight, isConnected } = use_scale();

  // What the stable handlers below read at the moment they run.
  const live = useRef({ weight, isConnected, tare, quickReceipt, isPaymentModalOpen, customerSearch, showQuickMenu });
  live.current = { weight, isConnected, tare, quickReceipt, isPaymentModalOpen, customerSearch, showQuickMenu };

  useEffect(() => {
    Promise.all([
      load_products(),
      invoke_command<ProductCategory[]>("get_categories"),
      invoke_command<Customer[]>("get_customers"),
      invoke_command<Record<string, unknown>>("get_app_settings"),
    ])
      .then(([p, c, cu, settings]) => {
        positions.current = null;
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
        const { weight, isConnected, tare } = live.current;
        if (!(isConnected && weight.value > 0)) {
          void show_error("Terazi Hatası", "Terazi üzerinde ürün bulunamadı. Lütfen ürünü teraziye koyun.");
          return;
        }
        qty = weighed_quantity(weight.value, tare, product.tare_weight, parsed.multiplier);
      }
      useBasketStore.getState().addToBasket(product, qty);
      setBarcode("");
      show_toast(parsed.multiplier > 1 ? `${parsed.multiplier} adet ${product.name} sepete eklendi.` : `${product.name} sepete eklendi.`);
    } finally {
      setSearching(false);
      focusBarcode();
    }
  };

  const handleTile = useCallback((p: Product) => {
    let qty = 1;
    if (is_weighed_unit(p.unit)) {
      const { weight, isConnected, tare } = live.current;
      if (!(isConnected && weight.value > 0)) {
        void show_error("Terazi Hatası", "Terazi bağlı değil veya üzerinde yük yok.");
        return;
      }
      qty = weighed_quantity(weight.value, tare, p.tare_weight);
    }
    useBasketStore.getState().addToBasket(p, qty);
    show_toast(`${p.name} eklendi`);
  }, []);

  const toggleFavorite = useCallback(async (p: Product) => {
    try {
      await invoke_command("toggle_favorite", { id: p.id, isFavorite: !p.is_favorite });
      setProducts((list) => with_favorite(list, (positions.current ??= positions_by_id(list)), p.id, !p.is_favorite));
    } catch (err) {
      void show_error("Hata", error_text(err));
    }
  }, []);

  // Reads only the store, refs and state setters, so the first one made serves for good.
  const runPayment = useCallback(async (method: PaymentMethod) => {
    const state = useBasketStore.getState();
    const lines = [...state.basket];
    const amount = state.total;
    if (lines.length === 0) return;
    if (method === "ACCOUNT" && !state.selectedCustomerId) {
      setCustomerSearch(true);
      return;
    }
    let taken = false;
    // A sale on account takes no money now, so the terminal is not asked.
    if (method !== "ACCOUNT") {
      let answer: string | undefined;
      let failure: { err: unknown } | null = null;
      setTerminalWait(amount);
      try {
        answer = await invoke_command<string>("trigger_pos_payment", { amount, paymentMethod: method });
      } catch (err) {
        failure = { err };
      } finally {
        setTerminalWait(null);
      }
      if (!failure) {
        show_toast(String(answer));
        taken = true;
      } else {
        console.error("POS terminal error:", failure.err);
        if (method === "CREDIT_CARD") {
          const r = await ask_confirm(
            "Terminal Bağlantı Hatası",
            "Banka POS terminaline ulaşılamadı. İşleme manuel (pos cihazı olmadan) devam edilip yerel yazıcıdan bilgi fişi kesilsin mi?",
            "Evet, Devam Et",
          );
          if (!r.isConfirmed) return;
        }
      }
    }
    try {
      await state.checkout(method);
      if (!taken) {
        if (live.current.quickReceipt) {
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
  }, []);

  // One payment at a time: a second press while the terminal or the sale is busy is ignored.
  const handlePayment = useCallback(async (method: PaymentMethod) => {
    if (paying.current) return;
    paying.current = true;
    try {
      await runPayment(method);
    } finally {
      paying.current = false;
    }
  }, [runPayment]);

  const pay = useCallback((method: PaymentMethod) => void handlePayment(method), [handlePayment]);

  const openPanel = useCallback(() => {
    setPanelMethod("CASH");
    useBasketStore.getState().setPaymentModalOpen(true);
  }, []);
  // The customer belongs to a sale on account only; any other method leaves the sale without one.
  const choosePanelMethod = (m: PaymentMethod) => {
    setPanelMethod(m);
    if (m !== "ACCOUNT") useBasketStore.getState().setSelectedCustomer(null);
    else if (!useBasketStore.getState().selectedCustomerId) setCustomerSearch(true);
  };
  const closePanel = () => {
    useBasketStore.getState().setPaymentModalOpen(false);
    useBasketStore.getState().setSelectedCustomer(null);
  };
  const pickCustomer = (c: Customer) => {
    useBasketStore.getState().setSelectedCustomer(c.id);
    setCustomerSearch(false);
  };
  const selectedCustomer = useMemo(() => customers.find((c) => c.id === selectedCustomerId) ?? null, [customers, selectedCustomerId]);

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
          // The same choice as the panel's CARİ / BORÇ.
          setPanelMethod("ACCOUNT");
          useBasketStore.getState().setPaymentModalOpen(true);
          setCustomerSearch(true);
          break;
        case "complete_payment_cash":
          if (hasLines) pay("CASH");
          break;
        case "complete_payment_card":
          if (hasLines) pay("CREDIT_CARD");
          break;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shortcuts, focusBarcode, pay]);

  // Keeps the scanner's input landing in the barcode field.
  useEffect(() => {
    const timer = setInterval(() => {
      const s = live.current;
      const active = document.activeElement;
      if (active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement || active instanceof HTMLSelectElement) return;
      if (s.isPaymentModalOpen || s.customerSearch || s.showQuickMenu) return;
      barcodeRef.current?.focus();
    }, 1000);
    return () => clearInterval(timer);
  }, []);

  const visible = useMemo(() => filter_products(products, filter), [products, filter]);
  const net = weight.value - tare;

  const keypadPress = (k: string) => {
    if (k === "⌫") setBarcode((t) => t.slice(0, -1));
    else setBarcode((t) => t + k);
  };

  const chip = (active: boolean) =>
    "px-4 py-2 rounded-xl text-xs font-black tracking-wider whitespace-nowrap transition-colors " +
    (active ? "bg-primary text-white shadow-lg shadow-primary/30" : "bg-secondary text-muted-foreground hover:text-foreground");

  const openHistory = () => {
    request_sale_history();
    setActiveTab("reports");
  };

  const quickMenu: Array<{ label: string; line: string; icon: typeof History; run: () => void }> = [
    { label: "Satış Geçmişi", line: "Son işlemleri incele", icon: History, run: openHistory },
    { label: "Etiket Yazdır", line: "Raf etiketi oluştur", icon: Tag, run: () => (request_label_dialog(), setActiveTab("stock")) },
    { label: "Ürün Yönetimi", line: "Hızlı stok güncelle", icon: Package, run: () => setActiveTab("stock") },
    { label: "Cari İşlemler", line: "Müşteri bakiyeleri", icon: Users, run: () => setActiveTab("crm") },
    { label: "Terazi Ayarı", line: "Bağlantı kontrolü", icon: Scale, run: () => (set_settings_sub_tab("hardware"), setActiveTab("settings")) },
    { label: "Kısayollar", line: "Tuş atamalarını gör", icon: Keyboard, run: () => (set_settings_sub_tab("shortcuts"), setActiveTab("settings")) },
    { label: "Bekleyen Satışlar", line: "Park edilmiş fişler", icon: PauseCircle, run: () => undefined },
    { label: "Menüyü Kapat", line: "Geri dön", icon: X, run: () => setShowQuickMenu(false) },
  ];

  return (
    <div className="h-full min-h-0 flex flex-col lg:flex-row gap-3 p-1 text-foreground overflow-hidden" data-testid="pos-screen">
      {/* Basket */}
      <section className="lg:w-[44%] lg:min-w-[360px] lg:max-w-[560px] shrink-0 flex flex-col gap-3 min-h-0 min-w-0">
        <TotalBox />
        <BasketList />
        {terminalWait !== null && !isPaymentModalOpen && <TerminalWait amount={terminalWait} />}
        <PaymentButtons waiting={terminalWait !== null} onPay={pay} onPanel={openPanel} />
      </section>

      {/* Entry and grid */}
      <section className="flex-1 flex flex-col gap-3 min-h-0 min-w-0">
        <div className="shrink-0 flex gap-3 items-stretch">
          <div className="flex-1 min-w-0 relative">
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
            className={"w-14 shrink-0 rounded-2xl border border-border flex items-center justify-center " + (showKeypad ? "bg-primary text-white" : "bg-card")}
            onClick={() => setShowKeypad((v) => !v)}
          >
            <Keyboard size={22} />
          </button>
          <button
            className="w-36 shrink-0 rounded-2xl bg-card border border-border px-3 text-left"
            onClick={() => setShowScalePanel(true)}
            data-testid="weight-box"
          >
            <div className="text-[10px] font-black tracking-widest text-muted-foreground flex items-center gap-1">
              <Scale size={12} /> AĞIRLIK
            </div>
            <div className="text-xl font-black tabular-nums">{isConnected ? net.toFixed(3) : "---"}</div>
          </button>
        </div>

        <div className="shrink-0 flex gap-2 overflow-x-auto pb-1">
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
              {c.name.toLocaleUpperCase("tr-TR")}
            </button>
          ))}
        </div>

        <ProductGrid products={visible} onAdd={handleTile} onStar={toggleFavorite} />

        {showKeypad && (
          <div className="shrink-0 grid grid-cols-3 gap-2 p-3 rounded-2xl bg-card border border-border">
            {["7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ".", "⌫"].map((k) => (
              <button key={k} className="py-2 rounded-xl bg-secondary text-xl font-black" onClick={() => keypadPress(k)}>
                {k}
              </button>
            ))}
            <button className="py-2 rounded-xl bg-red-500/10 text-red-500 font-black" onClick={() => setBarcode("")}>
              TEMİZLE
            </button>
            <button className="col-span-2 py-2 rounded-xl bg-primary text-white font-black" onClick={() => void handleBarcode()}>
              GİRİŞ (OK)
            </button>
          </div>
        )}

        <div className="shrink-0 flex items-center gap-3 min-w-0">
          <button className="shrink-0 px-5 py-3 rounded-2xl bg-foreground text-background font-black text-sm" onClick={() => setShowQuickMenu((v) => !v)}>
            ANA MENÜ
          </button>
          <button
            className={"shrink-0 px-5 py-3 rounded-2xl font-black text-sm flex items-center gap-2 " + (quickReceipt ? "bg-emerald-500/15 text-emerald-600" : "bg-secondary text-muted-foreground")}
            onClick={() => setQuickReceipt((v) => !v)}
          >
            <Printer size={16} />
            {quickReceipt ? "HIZLI FİŞ: AÇIK" : "HIZLI FİŞ: KAPALI"}
          </button>
          <div className="flex-1" />
          <button aria-label="Satış Geçmişi" className="shrink-0 p-3 rounded-2xl bg-secondary" onClick={openHistory}>
            <History size={18} />
          </button>
          <button aria-label="Müşteriler" className="shrink-0 p-3 rounded-2xl bg-secondary" onClick={() => setActiveTab("crm")}>
            <Users size={18} />
          </button>
        </div>
      </section>

      <PaymentPanel
        method={panelMethod}
        customer={selectedCustomer}
        waiting={terminalWait}
        onMethod={choosePanelMethod}
        onChooseCustomer={() => setCustomerSearch(true)}
        onClose={closePanel}
        onFinish={pay}
      />
      <CustomerPicker open={customerSearch} customers={customers} onPick={pickCustomer} onClose={() => setCustomerSearch(false)} />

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
