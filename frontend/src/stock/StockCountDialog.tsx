import { Loader2 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import type { Product } from "../common/records";
import Modal from "../common/Modal";
import { number_of } from "./number_input";
import { run_save } from "../common/run_save";
import { NumberInput } from "../common/NumberInput";
import { VirtualTable, type Column } from "../common/VirtualTable";

interface Row {
  id: string;
  name: string;
  current_stock: number;
  counted_stock: number;
}

const rowKey = (r: Row) => r.id;

// Sends the changed counts one after another; the first refusal stops the rest.
export async function apply_stock_count(rows: Row[]): Promise<void> {
  for (const r of rows) {
    if (r.counted_stock !== r.current_stock) await invoke_command("update_product_stock", { id: r.id, newStock: r.counted_stock });
  }
}

export default function StockCountDialog({ open, products, onClose, onDone }: { open: boolean; products: Product[]; onClose: () => void; onDone: () => void }) {
  const [rows, setRows] = useState<Row[]>([]);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (open) setRows(products.map((p) => ({ id: p.id, name: p.name, current_stock: p.stock_quantity, counted_stock: p.stock_quantity })));
  }, [open, products]);

  const columns = useMemo<Column<Row>[]>(
    () => [
      { label: "Ürün Adı", width: "minmax(0, 2fr)", className: "py-2 font-bold truncate", cell: (r) => r.name },
      { label: "Mevcut Stok", width: "minmax(0, 1fr)", cell: (r) => r.current_stock.toFixed(2) },
      {
        label: "Sayılan Stok",
        width: "8rem",
        cell: (r) => (
          <NumberInput
            aria-label={"Sayılan Stok " + r.name}
            className="w-28 px-3 py-2 rounded-lg bg-secondary border border-border"
            value={r.counted_stock}
            parse={number_of}
            onValueChange={(n) => setRows((rs) => rs.map((x) => (x.id === r.id ? { ...x, counted_stock: n } : x)))}
          />
        ),
      },
      {
        label: "Fark",
        width: "minmax(0, 1fr)",
        className: "text-right",
        cell: (r) => {
          const diff = r.counted_stock - r.current_stock;
          return <span className={"font-black " + (diff > 0 ? "text-emerald-500" : diff < 0 ? "text-red-500" : "text-gray-400")}>{(diff > 0 ? "+" : "") + diff.toFixed(2)}</span>;
        },
      },
    ],
    [],
  );

  const confirm = async () => {
    await run_save(setSaving, "Hata", async () => {
        await apply_stock_count(rows);
        void show_success("Başarılı", "Stok sayımı güncellendi.");
        onDone();
        onClose();
    });
  };

  return (
    <Modal open={open} title="Stok Sayım Formu" onClose={onClose} wide>
      <div className="h-[60vh] flex flex-col">
        <VirtualTable rows={rows} rowKey={rowKey} columns={columns} label="Stok Sayımı" estimateRowHeight={53} />
      </div>
      <div className="flex justify-end gap-3 mt-6">
        <button className="px-5 py-3 rounded-xl bg-secondary font-black" onClick={onClose}>
          İPTAL
        </button>
        <button disabled={saving} className="px-5 py-3 rounded-xl bg-primary text-white font-black flex items-center gap-2" onClick={() => void confirm()}>
          {saving && <Loader2 size={16} className="animate-spin" />}
          SAYIMI ONAYLA VE GÜNCELLE
        </button>
      </div>
    </Modal>
  );
}
