import { useVirtualizer } from "@tanstack/react-virtual";
import { Package, Scale, Star } from "lucide-react";
import { memo, type RefObject, useLayoutEffect, useRef, useState } from "react";
import type { Product } from "../common/records";
import { money } from "./money";
import { is_weighed_unit } from "./barcode_entry";
import { grid_columns, row_items } from "./catalogue";
import { moment_of } from "./scale_store";

// Every tile has the same height, so a row's place follows from its number.
const TILE_HEIGHT = 128;
const GAP = 12;

interface TileProps {
  product: Product;
  onAdd: (p: Product, at: number) => void;
  onStar: (p: Product) => void;
}

// Redrawn only when its own record changes: the callbacks are stable.
const ProductTile = memo(function ProductTile({ product: p, onAdd, onStar }: TileProps) {
  return (
    <div
      role="button"
      tabIndex={-1}
      data-testid="product-tile"
      onClick={(e) => onAdd(p, moment_of(e.nativeEvent))}
      style={{ height: TILE_HEIGHT }}
      className="relative min-w-0 text-left p-3 rounded-2xl bg-card border border-border hover:border-primary hover:shadow-lg transition-all cursor-pointer overflow-hidden"
    >
      <button
        aria-label="Favori"
        className={"absolute top-3 right-3 " + (p.is_favorite ? "text-amber-400" : "text-muted-foreground/40")}
        onClick={(e) => {
          e.stopPropagation();
          onStar(p);
        }}
      >
        <Star size={16} fill={p.is_favorite ? "currentColor" : "none"} />
      </button>
      <div className="w-9 h-9 rounded-xl bg-secondary flex items-center justify-center text-primary mb-2">
        {is_weighed_unit(p.unit) ? <Scale size={18} /> : <Package size={18} />}
      </div>
      <div className="font-bold text-sm leading-tight line-clamp-2 pr-4 break-words">{p.name}</div>
      <div className="mt-1 text-lg font-black text-primary tabular-nums">{money(p.sale_price)}</div>
    </div>
  );
});

// The width of the element, following its resizes.
function useWidth(ref: RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

interface GridProps {
  products: Product[];
  onAdd: (p: Product, at: number) => void;
  onStar: (p: Product) => void;
}

// The tiles in view (and a few rows around them) are drawn; the rest of the list only gives
// the scroll height.
export default memo(function ProductGrid({ products, onAdd, onStar }: GridProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const columns = grid_columns(useWidth(scrollRef));
  const rows = Math.ceil(products.length / columns);
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => TILE_HEIGHT + GAP,
    overscan: 2,
  });

  return (
    <div ref={scrollRef} className="flex-1 min-h-0 overflow-y-auto overflow-x-hidden" aria-label="Ürünler" data-testid="product-grid">
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => (
          <div
            key={row.key}
            className="absolute left-0 top-0 w-full grid gap-3"
            style={{ transform: `translateY(${row.start}px)`, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
          >
            {row_items(products, row.index, columns).map((p) => (
              <ProductTile key={p.id} product={p} onAdd={onAdd} onStar={onStar} />
            ))}
          </div>
        ))}
      </div>
    </div>
  );
});
