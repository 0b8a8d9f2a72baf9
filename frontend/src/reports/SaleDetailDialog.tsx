import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { useModalDialog } from "../common/use_modal_dialog";
import { invoke_command } from "../shell/ipc";
import { lira } from "../common/format";
import type { Customer, Sale, SaleItem } from "../common/records";
import { dialog_method, sale_number } from "./formatting";
import { ProductLookup } from "./product_lookup";
import type { UserRecord } from "./types";

export default function SaleDetailDialog({
  open,
  sale,
  customers,
  users,
  onClose,
}: {
  open: boolean;
  sale: Sale | null;
  customers: Customer[];
  users: UserRecord[];
  onClose: () => void;
}) {
  const [items, setItems] = useState<SaleItem[]>([]);
  const [loading, setLoading] = useState(false);
  // Lives as long as the screen that holds the dialog, so the catalogue is not read on each open.
  const [lookup] = useState(() => new ProductLookup());
  const [, setLookedUp] = useState(0);
  const dialog = useModalDialog(open && sale !== null, onClose);

  useEffect(() => {
    if (!open || !sale) return;
    let live = true;
    setLoading(true);
    setItems([]);
    invoke_command<SaleItem[]>("get_sale_details", { saleId: sale.id })
      .then((i) => {
        if (!live) return;
        // The lines carry their names, so they show at once; the units (and a name a line lacks)
        // come from the catalogue, read only for products not looked up before.
        setItems(i);
        setLoading(false);
        const ids = i.map((x) => x.product_id);
        if (lookup.has_all(ids)) return;
        lookup
          .look_up(ids)
          .then(() => live && setLookedUp((n) => n + 1))
          .catch((err) => console.error("Fiş detayı alınamadı:", err));
      })
      .catch((err) => {
        console.error("Fiş detayı alınamadı:", err);
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [open, sale, lookup]);

  if (!open || !sale) return null;
  const user = users.find((u) => u.id === sale.user_id);
  const customer = customers.find((c) => c.id === sale.customer_id);

  return (
    <div className="fixed inset-0 z-50 bg-black/60 backdrop-blur-sm flex items-center justify-center p-4">
      <div {...dialog.props} className="w-full max-w-lg rounded-3xl bg-card text-foreground border border-border shadow-2xl outline-none">
        <div className="flex items-center justify-between px-6 py-4 border-b border-border">
          <div>
            <h2 id={dialog.titleId} className="font-black">
              Fiş Detayı
            </h2>
            <div className="font-mono text-xs text-muted-foreground">{sale_number(sale.id, 8)}</div>
          </div>
          <button type="button" aria-label="Kapat" className="p-2 rounded-xl hover:bg-secondary" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="p-6 space-y-5" data-dialog-body>
          <div className="grid grid-cols-2 gap-3 text-sm">
            <div>
              <div className="text-[10px] font-black tracking-widest text-muted-foreground">Tarih / Saat</div>
              <div className="font-bold">{new Date(sale.created_at).toLocaleString()}</div>
            </div>
            <div>
              <div className="text-[10px] font-black tracking-widest text-muted-foreground">Personel</div>
              <div className="font-bold">{user?.full_name ?? "Sistem"}</div>
            </div>
            <div>
              <div className="text-[10px] font-black tracking-widest text-muted-foreground">Ödeme Yöntemi</div>
              <div className="font-bold">{dialog_method(sale.payment_method)}</div>
            </div>
            <div>
              <div className="text-[10px] font-black tracking-widest text-muted-foreground">Müşteri</div>
              <div className="font-bold">{customer?.name ?? "Perakende Müşteri"}</div>
            </div>
          </div>
          <div>
            <h3 className="text-xs font-black tracking-widest text-muted-foreground mb-2">Satılan Ürünler</h3>
            {loading ? (
              <p className="text-sm text-muted-foreground">Ürünler Yükleniyor...</p>
            ) : (
              <ul className="space-y-2">
                {items.map((i) => {
                  // Undefined until looked up: no guess shows meanwhile, so a kg line never
                  // reads "Adet" first.
                  const p = lookup.product(i.product_id);
                  const name = i.product_name || p?.name || (p === undefined ? "" : "Bilinmeyen Ürün");
                  const unit = p === undefined ? "" : (p?.unit ?? "Adet") + " ";
                  return (
                    <li key={i.id} className="flex justify-between p-3 rounded-xl bg-secondary" data-testid="detail-item">
                      <div>
                        <div className="font-bold">{name}</div>
                        <div className="text-xs text-muted-foreground">
                          {i.quantity} {unit}x {lira(i.unit_price)}
                        </div>
                      </div>
                      <div className="text-right">
                        <div className="font-black">{lira(i.total_price)}</div>
                        {i.tax_amount > 0 && <div className="text-[10px] text-muted-foreground">KDV Dahil</div>}
                      </div>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
          <div className="border-t border-border pt-4 space-y-1 text-sm">
            <div className="flex justify-between">
              <span>Ara Toplam</span>
              <span>{lira(sale.total_amount + sale.discount_amount)}</span>
            </div>
            {sale.discount_amount > 0 && (
              <div className="flex justify-between text-red-500">
                <span>İndirim</span>
                <span>- {lira(sale.discount_amount)}</span>
              </div>
            )}
            <div className="flex justify-between text-xl font-black">
              <span>TOPLAM TUTAR</span>
              <span>{lira(sale.total_amount)}</span>
            </div>
          </div>
          <div className="grid grid-cols-2 gap-3">
            <button className="py-3 rounded-xl bg-secondary font-black">PDF İNDİR</button>
            <button className="py-3 rounded-xl bg-primary text-white font-black">FİŞ YAZDIR</button>
          </div>
        </div>
      </div>
    </div>
  );
}
