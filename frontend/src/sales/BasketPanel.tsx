import { ClipboardList } from "lucide-react";
import { memo } from "react";
import FitFigure from "../common/FitFigure";
import BasketLineRow, { AMOUNT_COLUMN } from "./BasketLine";
import { useBasketStore, usePaymentRunning } from "./basket_store";
import { money } from "./money";

// Each part reads only the store fields it shows, so a change of the basket redraws the total,
// the changed lines and nothing of the rest of the screen.

export const TotalBox = memo(function TotalBox() {
  const total = useBasketStore((s) => s.total);
  const lines = useBasketStore((s) => s.basket.length);
  const units = useBasketStore((s) => s.basket.reduce((n, l) => n + l.quantity, 0));
  return (
    <div className="figure-box shrink-0 rounded-3xl px-5 py-4 bg-gradient-to-br from-blue-600 to-indigo-700 text-white shadow-xl">
      <div className="text-[11px] font-black tracking-[0.25em] opacity-80">TOPLAM TUTAR</div>
      <FitFigure text={money(total)} largest="2.25rem" className="mt-1" testId="pos-total" />
      <div className="text-xs font-bold opacity-80 mt-1">
        {lines} KALEM / {units.toFixed(0)} ADET
      </div>
    </div>
  );
});

export const BasketList = memo(function BasketList() {
  const basket = useBasketStore((s) => s.basket);
  const clearBasket = useBasketStore((s) => s.clearBasket);
  const locked = usePaymentRunning();
  return (
    <div className="flex-1 min-h-0 flex flex-col rounded-3xl bg-card border border-border shadow-sm overflow-hidden" data-testid="basket">
      <div className="flex items-center justify-between px-4 py-2.5 border-b border-border">
        <span className="text-xs font-black tracking-widest text-muted-foreground">SEPET LİSTESİ</span>
        <button
          className="text-xs font-black text-red-500 hover:underline disabled:opacity-40 disabled:no-underline"
          title={locked ? "Ödeme sürüyor" : undefined}
          disabled={locked}
          onClick={clearBasket}
        >
          TEMİZLE
        </button>
      </div>
      <div className="grid grid-cols-[minmax(0,1fr)_auto_auto] gap-2 px-3 py-1.5 text-[10px] font-black tracking-widest text-muted-foreground">
        <span>ÜRÜN</span>
        <span className="text-center w-[6.5rem]">ADET</span>
        <span className={"text-right " + AMOUNT_COLUMN}>TUTAR</span>
      </div>
      <ul className="flex-1 min-h-0 overflow-y-auto px-1" aria-label="Sepet">
        {basket.length === 0 && (
          <li className="h-full flex flex-col items-center justify-center py-6 text-muted-foreground opacity-60">
            <ClipboardList size={40} />
            <span className="mt-2 text-sm font-black tracking-widest">SEPET BOŞ</span>
          </li>
        )}
        {basket.map((l) => (
          <BasketLineRow key={l.id} line={l} />
        ))}
      </ul>
    </div>
  );
});
