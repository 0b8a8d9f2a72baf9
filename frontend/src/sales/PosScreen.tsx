import { History, Printer, Users } from "lucide-react";
import { memo, useLayoutEffect, useMemo } from "react";
import type { PosScreenProps } from "../shell/module_registry";
import BarcodeBar from "./BarcodeBar";
import { useBasketStore, usePaymentRunning } from "./basket_store";
import { BasketList, TotalBox } from "./BasketPanel";
import { filter_products } from "./catalogue";
import CategoryChips from "./CategoryChips";
import { keep_barcode_focus } from "./barcode_field";
import { add_tile, start_counter_visit } from "./counter_actions";
import { open_counter, toggle, toggle_favorite, useCounterStore } from "./counter_store";
import CustomerPicker from "./CustomerPicker";
import Keypad from "./Keypad";
import PaymentButtons from "./PaymentButtons";
import PaymentPanel from "./PaymentPanel";
import { resume_payment } from "./payment";
import PaymentStatus from "./PaymentStatus";
import ProductGrid from "./ProductGrid";
import QuickMenu, { open_history } from "./QuickMenu";
import ScalePanel from "./ScalePanel";
import { reset_scale, useScaleFeed } from "./scale_store";

const onStar = (p: Parameters<typeof toggle_favorite>[0]) => void toggle_favorite(p);

// The tiles of the chosen chip; dimmed while a payment runs, when a tile adds nothing.
const CatalogueGrid = memo(function CatalogueGrid() {
  const products = useCounterStore((s) => s.products);
  const filter = useCounterStore((s) => s.filter);
  const running = usePaymentRunning();
  const visible = useMemo(() => filter_products(products, filter), [products, filter]);
  return (
    <div className={"flex-1 min-h-0 flex flex-col " + (running ? "opacity-60" : "")} aria-disabled={running} title={running ? "Ödeme sürüyor" : undefined}>
      <ProductGrid products={visible} onAdd={add_tile} onStar={onStar} />
    </div>
  );
});

// While the payment panel is open it shows the payment's state itself.
const BasketStatus = memo(function BasketStatus() {
  const panelOpen = useBasketStore((s) => s.isPaymentModalOpen);
  return panelOpen ? null : <PaymentStatus />;
});

const BottomBar = memo(function BottomBar({ setActiveTab }: PosScreenProps) {
  const quickReceipt = useCounterStore((s) => s.quickReceipt);
  return (
    <div className="shrink-0 flex items-center gap-3 min-w-0">
      <button className="shrink-0 px-5 py-3 rounded-2xl bg-foreground text-background font-black text-sm" onClick={() => toggle("showQuickMenu")}>
        ANA MENÜ
      </button>
      <button
        className={"shrink-0 px-5 py-3 rounded-2xl font-black text-sm flex items-center gap-2 " + (quickReceipt ? "bg-emerald-500/15 text-emerald-600" : "bg-secondary text-muted-foreground")}
        onClick={() => toggle("quickReceipt")}
      >
        <Printer size={16} />
        {quickReceipt ? "HIZLI FİŞ: AÇIK" : "HIZLI FİŞ: KAPALI"}
      </button>
      <div className="flex-1" />
      <button aria-label="Satış Geçmişi" className="shrink-0 p-3 rounded-2xl bg-secondary" onClick={() => open_history(setActiveTab)}>
        <History size={18} />
      </button>
      <button aria-label="Müşteriler" className="shrink-0 p-3 rounded-2xl bg-secondary" onClick={() => setActiveTab("crm")}>
        <Users size={18} />
      </button>
    </div>
  );
});

// The counter: the basket on the left, entry and products on the right. Its state lives in the
// counter, basket and scale stores, so this frame draws once per visit.
export default function PosScreen({ setActiveTab }: PosScreenProps) {
  useScaleFeed();

  // Before the first paint, so a visit never shows what the last one left.
  useLayoutEffect(() => {
    open_counter();
    reset_scale();
    // An unfinished payment is shown before anything else at the counter.
    void resume_payment();
    const stopFocus = keep_barcode_focus();
    const stopScans = start_counter_visit();
    return () => {
      stopFocus();
      stopScans();
    };
  }, []);

  return (
    <div className="h-full min-h-0 flex flex-col lg:flex-row gap-3 p-1 text-foreground overflow-hidden" data-testid="pos-screen">
      <section className="lg:w-[44%] lg:min-w-[360px] lg:max-w-[560px] shrink-0 flex flex-col gap-3 min-h-0 min-w-0">
        <TotalBox />
        <BasketList />
        <BasketStatus />
        <PaymentButtons />
      </section>

      <section className="flex-1 flex flex-col gap-3 min-h-0 min-w-0">
        <BarcodeBar />
        <CategoryChips />
        <CatalogueGrid />
        <Keypad />
        <BottomBar setActiveTab={setActiveTab} />
      </section>

      <PaymentPanel />
      <CustomerPicker />
      <ScalePanel />
      <QuickMenu setActiveTab={setActiveTab} />
    </div>
  );
}
