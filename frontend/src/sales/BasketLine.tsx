import { Minus, Plus } from "lucide-react";
import { memo } from "react";
import FitFigure from "../common/FitFigure";
import { useBasketStore, usePaymentRunning, type BasketLine } from "./basket_store";
import { money } from "./money";

// The amount column holds "₺9999999.99" whole at the line's type size; a longer total takes a
// smaller one, and wraps only past that.
export const AMOUNT_COLUMN = "w-28";

// Redrawn only when its own line changes; the store's operations never change.
export default memo(function BasketLineRow({ line: l }: { line: BasketLine }) {
  const updateQuantity = useBasketStore((s) => s.updateQuantity);
  const removeFromBasket = useBasketStore((s) => s.removeFromBasket);
  const locked = usePaymentRunning();
  const hint = locked ? "Ödeme sürüyor" : undefined;
  return (
    <li className="grid grid-cols-[minmax(0,1fr)_auto_auto] gap-2 items-center px-2 py-2 rounded-xl hover:bg-secondary/60" data-testid="basket-line">
      <div className="min-w-0">
        <div className="font-bold text-sm truncate" title={l.name} data-testid="basket-name">
          {l.name}
        </div>
        <div className="text-[11px] text-muted-foreground truncate">
          {money(l.sale_price)} / {l.unit}
        </div>
      </div>
      <div className="flex items-center gap-1 justify-center">
        <button aria-label="Azalt" title={hint} disabled={locked} className="p-1 rounded-lg bg-secondary disabled:opacity-40" onClick={() => updateQuantity(l.id, -1)}>
          <Minus size={14} />
        </button>
        <span className="w-12 text-center text-sm font-black tabular-nums" data-testid="basket-qty">
          {Number.isInteger(l.quantity) ? l.quantity : l.quantity.toFixed(3)}
        </span>
        <button aria-label="Artır" title={hint} disabled={locked} className="p-1 rounded-lg bg-secondary disabled:opacity-40" onClick={() => updateQuantity(l.id, 1)}>
          <Plus size={14} />
        </button>
      </div>
      <div className={AMOUNT_COLUMN + " figure-box text-right"}>
        <FitFigure text={money(l.total)} largest="0.875rem" testId="basket-total" />
        <button title={hint} disabled={locked} className="text-[10px] font-black text-red-500 disabled:opacity-40" onClick={() => removeFromBasket(l.id)}>
          SİL
        </button>
      </div>
    </li>
  );
});
