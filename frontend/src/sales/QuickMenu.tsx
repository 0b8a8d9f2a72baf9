import { History, Keyboard, Package, PauseCircle, Scale, Tag, Users, X } from "lucide-react";
import { request_label_dialog, request_sale_history, set_settings_sub_tab } from "../common/page_flags";
import { show, useCounterStore } from "./counter_store";

type Go = (module: string) => void;

export function open_history(go: Go): void {
  request_sale_history();
  go("reports");
}

const ENTRIES: ReadonlyArray<{ label: string; line: string; icon: typeof History; run: (go: Go) => void }> = [
  { label: "Satış Geçmişi", line: "Son işlemleri incele", icon: History, run: open_history },
  { label: "Etiket Yazdır", line: "Raf etiketi oluştur", icon: Tag, run: (go) => (request_label_dialog(), go("stock")) },
  { label: "Ürün Yönetimi", line: "Hızlı stok güncelle", icon: Package, run: (go) => go("stock") },
  { label: "Cari İşlemler", line: "Müşteri bakiyeleri", icon: Users, run: (go) => go("crm") },
  { label: "Terazi Ayarı", line: "Bağlantı kontrolü", icon: Scale, run: (go) => (set_settings_sub_tab("hardware"), go("settings")) },
  { label: "Kısayollar", line: "Tuş atamalarını gör", icon: Keyboard, run: (go) => (set_settings_sub_tab("shortcuts"), go("settings")) },
  { label: "Bekleyen Satışlar", line: "Park edilmiş fişler", icon: PauseCircle, run: () => undefined },
  { label: "Menüyü Kapat", line: "Geri dön", icon: X, run: () => undefined },
];

// "ANA MENÜ": an overlay of tiles; a click outside them closes it.
export default function QuickMenu({ setActiveTab }: { setActiveTab: Go }) {
  const open = useCounterStore((s) => s.showQuickMenu);
  if (!open) return null;
  const close = () => show("showQuickMenu", false);
  return (
    <div className="fixed inset-0 z-50 bg-black/60 backdrop-blur-sm flex items-center justify-center" onClick={close}>
      <div className="grid grid-cols-4 gap-4 p-6">
        {ENTRIES.map((m) => (
          <button
            key={m.label}
            className="w-44 h-36 rounded-3xl bg-card p-4 flex flex-col items-center justify-center gap-2 shadow-xl hover:scale-105"
            onClick={(e) => {
              e.stopPropagation();
              close();
              m.run(setActiveTab);
            }}
          >
            <m.icon size={28} className="text-primary" />
            <span className="font-black text-sm">{m.label}</span>
            <span className="text-[11px] text-muted-foreground">{m.line}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
