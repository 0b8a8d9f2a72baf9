import { useVirtualizer } from "@tanstack/react-virtual";
import { Search } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import Modal, { inputClass } from "../common/Modal";
import type { Customer } from "../common/records";
import { usePaymentRunning } from "./basket_store";
import { chooser_code, focus_barcode, pick_customer } from "./counter_actions";
import { show, useCounterStore } from "./counter_store";
import { find_customers } from "./catalogue";
import { moment_of } from "./scale_store";
import { money } from "./money";

const ROW_HEIGHT = 56;

// The sale's customer, searched by name or tax number among the customers the counter loaded.
export default function CustomerPicker() {
  const open = useCounterStore((s) => s.customerSearch);
  const customers = useCounterStore((s) => s.customers);
  if (!open) return null;
  return <PickerBody customers={customers} onPick={pick_customer} onClose={() => show("customerSearch", false)} />;
}

function PickerBody({ customers, onPick, onClose }: { customers: Customer[]; onPick: (c: Customer) => void; onClose: () => void }) {
  const [text, setText] = useState("");
  // A running payment keeps the customer it started with.
  const locked = usePaymentRunning();
  const found = useMemo(() => find_customers(customers, text), [customers, text]);
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: found.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 4,
  });

  return (
    <Modal open title="Müşteri Seç" onClose={onClose} fallbackFocus={focus_barcode}>
      <div className="relative mb-3">
        <Search className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground" size={16} />
        <input
          aria-label="Müşteri Ara"
          placeholder="İsim veya vergi no ile ara..."
          className={inputClass + " pl-9"}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            if (found.length > 0) {
              if (!locked) onPick(found[0]);
            } else if (text !== "") {
              // A code scanned into the search: its product goes into the basket behind.
              const code = text;
              void chooser_code(code, moment_of(e.nativeEvent)).then((taken) => {
                if (taken) setText((t) => (t === code ? "" : t));
              });
            }
          }}
        />
      </div>
      {locked && <div className="mb-3 text-center text-xs font-black text-amber-600">Ödeme sürüyor: müşteri değiştirilemez.</div>}
      {found.length === 0 ? (
        <div className="py-8 text-center text-sm font-bold text-muted-foreground">Müşteri bulunamadı.</div>
      ) : (
        <div ref={scrollRef} className="h-[min(22rem,50vh)] overflow-y-auto" aria-label="Müşteriler">
          <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((row) => {
              const c = found[row.index];
              return (
                <button
                  key={c.id}
                  type="button"
                  data-testid="customer-choice"
                  disabled={locked}
                  className="absolute left-0 top-0 w-full flex items-center justify-between gap-3 px-3 rounded-xl hover:bg-secondary disabled:opacity-50 text-left"
                  style={{ height: ROW_HEIGHT, transform: `translateY(${row.start}px)` }}
                  onClick={() => onPick(c)}
                >
                  <span className="min-w-0">
                    <span className="block font-bold truncate">{c.name}</span>
                    {c.tax_id && <span className="block text-[11px] text-muted-foreground">{c.tax_id}</span>}
                  </span>
                  <span className="shrink-0 text-sm font-black tabular-nums">{money(c.balance)}</span>
                </button>
              );
            })}
          </div>
        </div>
      )}
    </Modal>
  );
}
