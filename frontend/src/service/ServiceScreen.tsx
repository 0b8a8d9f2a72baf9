import { CheckCircle2, Clock, Plus, RefreshCw, Settings2, Trash2, Wrench, type LucideIcon } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { lira } from "../common/format";
import { keep_unchanged } from "../common/keep_unchanged";
import { ListPanel, SearchField } from "../common/ListPanel";
import { VirtualTable, type Column } from "../common/VirtualTable";
import type { Customer } from "../common/records";
import { ask_confirm, show_error, show_toast } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import type { AppSettings } from "../common/app_settings";
import SectorIcon from "./SectorIcon";
import ServiceCategoryManager from "./ServiceCategoryManager";
import ServiceOrderForm from "./ServiceOrderForm";
import {
  FILTERS,
  count_statuses,
  device_summary,
  local_date,
  matches_order,
  order_number,
  status_badge,
  type ServiceOrder,
  type StatusColor,
  type StatusFilter,
} from "./service_logic";

// Whole class names, so the style build keeps them.
const COLORS: Record<StatusColor, string> = {
  orange: "bg-orange-500/10 text-orange-500 border-orange-500/30",
  blue: "bg-blue-500/10 text-blue-500 border-blue-500/30",
  green: "bg-emerald-500/10 text-emerald-500 border-emerald-500/30",
  red: "bg-red-500/10 text-red-500 border-red-500/30",
};

function Counter({ title, value, icon: Icon, color }: { title: string; value: number; icon: LucideIcon; color: StatusColor }) {
  return (
    <div className="rounded-3xl bg-card border border-border p-5 flex items-center gap-4 shadow-sm" data-testid="service-counter">
      <div className={"w-12 h-12 rounded-2xl flex items-center justify-center border " + COLORS[color]}>
        <Icon size={22} />
      </div>
      <div>
        <div className="text-[11px] font-black tracking-widest text-muted-foreground">{title}</div>
        <div className="text-2xl font-black tabular-nums" data-testid="counter-value">
          {value}
        </div>
      </div>
    </div>
  );
}

type OpenModal = "none" | "form" | "categories";

const OrderForm = memo(ServiceOrderForm);
const orderKey = (o: ServiceOrder) => o.id;

export default function ServiceScreen() {
  const [orders, setOrders] = useState<ServiceOrder[]>([]);
  const [customers, setCustomers] = useState<Customer[]>([]);
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<StatusFilter>("ALL");
  const [modal, setModal] = useState<OpenModal>("none");
  const [editing, setEditing] = useState<ServiceOrder | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const [o, c, s] = await Promise.all([
        invoke_command<ServiceOrder[]>("get_service_orders"),
        invoke_command<Customer[]>("get_customers"),
        invoke_command<AppSettings>("get_app_settings"),
      ]);
      setOrders((old) => keep_unchanged(old, o));
      setCustomers((old) => keep_unchanged(old, c));
      setSettings(s);
    } catch (err) {
      console.error("Servis verileri alınamadı:", error_text(err));
      void show_error("Hata", "Veriler yüklenirken bir hata oluştu.");
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const configured = typeof settings?.business_sector === "string" && settings.business_sector !== "" ? settings.business_sector : null;
  const sector = configured ?? "GENERAL";
  const nameOf = useMemo(() => {
    const names = new Map(customers.map((c) => [c.id, c.name]));
    return (id: string) => names.get(id);
  }, [customers]);

  const counts = useMemo(() => count_statuses(orders), [orders]);
  const shown = useMemo(() => orders.filter((o) => matches_order(o, nameOf(o.customer_id) ?? "", search, filter)), [orders, nameOf, search, filter]);

  const save = useCallback(
    async (order: ServiceOrder) => {
      try {
        await invoke_command("save_service_order", { order });
      } catch (err) {
        void show_error("Kaydetme Hatası", error_text(err));
        throw err;
      }
      show_toast(order.id !== "" ? "İş emri güncellendi." : "Yeni iş emri oluşturuldu.");
      void load();
    },
    [load],
  );

  const remove = useCallback(
    async (order: ServiceOrder) => {
      const r = await ask_confirm("Servis Kaydını Sil", "Bu servis kaydı kalıcı olarak silinecektir. Emin misiniz?", "Evet, Sil");
      if (!r.isConfirmed) return;
      try {
        await invoke_command("delete_service_order", { id: order.id });
        show_toast("Servis kaydı silindi.");
        await load();
      } catch (err) {
        void show_error("Hata", error_text(err));
      }
    },
    [load],
  );

  const openForm = useCallback((order: ServiceOrder | null) => {
    setEditing(order);
    setModal("form");
  }, []);
  const closeModal = useCallback(() => setModal("none"), []);

  const columns = useMemo<Column<ServiceOrder>[]>(
    () => [
      {
        label: "İŞ EMRİ / TARİH",
        width: "minmax(0, 1fr)",
        className: "px-4 py-3",
        cell: (o) => (
          <>
            <div className="font-black font-mono">{order_number(o.id)}</div>
            <div className="text-xs text-muted-foreground">{local_date(o.created_at)}</div>
          </>
        ),
      },
      {
        label: "MÜŞTERİ / DETAYLAR",
        width: "minmax(0, 1.6fr)",
        cell: (o) => {
          const device = device_summary(o.device_info);
          return (
            <div className="flex items-center gap-3">
              <span className="relative w-10 h-10 shrink-0 rounded-xl bg-secondary flex items-center justify-center text-primary">
                <SectorIcon sector={sector} />
                {o.status === "COMPLETED" && <CheckCircle2 size={14} className="absolute -top-1 -right-1 text-emerald-500" aria-label="Tamamlandı" />}
              </span>
              <div className="min-w-0">
                <div className="font-bold truncate">{nameOf(o.customer_id) ?? "Bilinmeyen Müşteri"}</div>
                <div className="text-xs text-muted-foreground flex gap-2">
                  <span data-testid="device-title">{device.title}</span>
                  {device.model !== "" && <span>{device.model}</span>}
                </div>
              </div>
            </div>
          );
        },
      },
      {
        label: "ŞİKAYET VE DURUM",
        width: "minmax(0, 1.6fr)",
        cell: (o) => {
          const badge = status_badge(o.status);
          return (
            <>
              <div className="italic text-muted-foreground truncate max-w-72">{'"' + o.issue_description + '"'}</div>
              <span className={"inline-block mt-1 px-2 py-0.5 rounded-lg border text-[10px] font-black " + (badge.color ? COLORS[badge.color] : "bg-secondary border-border")}>
                {badge.text}
              </span>
            </>
          );
        },
      },
      {
        label: "MALİYET",
        width: "minmax(0, 0.8fr)",
        cell: (o) => (
          <>
            <div className="font-black">{lira(o.estimated_cost)}</div>
            <div className="text-[10px] text-muted-foreground">Tahmini Bedel</div>
          </>
        ),
      },
      {
        label: "EYLEMLER",
        width: "7rem",
        className: "text-right px-4",
        cell: (o) => (
          <button
            title="Kaydı Sil"
            aria-label="Kaydı Sil"
            className="p-2 rounded-lg hover:bg-red-500/10 text-red-500"
            onClick={(e) => {
              e.stopPropagation();
              void remove(o);
            }}
          >
            <Trash2 size={16} />
          </button>
        ),
      },
    ],
    [sector, nameOf, remove],
  );

  const placeholder = loading ? (
    <div className="text-center py-12 text-muted-foreground font-black tracking-widest text-xs">VERİLER YÜKLENİYOR...</div>
  ) : shown.length === 0 ? (
    <div className="text-center py-12">
      <div className="font-black tracking-widest text-xs text-muted-foreground">HERHANGİ BİR KAYIT YOK</div>
      <div className="text-sm text-muted-foreground mt-1">Arama kriterlerinize uygun iş emri bulunamadı.</div>
    </div>
  ) : undefined;

  return (
    <div className="min-h-full flex flex-col gap-6 text-foreground" data-testid="service-screen">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-3xl font-black">Servis & İş Emirleri</h1>
          <p className="text-[11px] font-black tracking-widest text-muted-foreground flex gap-2">
            <span>TEKNİK TAKİP MERKEZİ</span>
            <span className="text-primary">{(configured ?? "GENEL") + " SEKTÖRÜ GÖRÜNÜMÜ"}</span>
          </p>
        </div>
        <div className="flex gap-3">
          <button title="Yenile" aria-label="Yenile" className="p-3 rounded-2xl bg-secondary" onClick={() => void load()}>
            <RefreshCw size={18} className={loading ? "animate-spin" : ""} />
          </button>
          <button className="px-5 py-3 rounded-2xl bg-secondary font-black text-sm flex items-center gap-2" onClick={() => setModal("categories")}>
            <Settings2 size={16} /> KATEGORİLER
          </button>
          <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center gap-2" onClick={() => openForm(null)}>
            <Plus size={16} /> YENİ SERVİS KAYDI
          </button>
        </div>
      </div>

      <div className="grid md:grid-cols-3 gap-4">
        <Counter title="Bekleyen İşler" value={counts.pending} icon={Clock} color="orange" />
        <Counter title="Devam Edenler" value={counts.inProgress} icon={Wrench} color="blue" />
        <Counter title="Tamamlananlar" value={counts.completed} icon={CheckCircle2} color="green" />
      </div>

      <ListPanel>
        <div className="p-4 border-b border-border flex flex-wrap gap-3 items-center">
          <SearchField className="relative flex-1 min-w-64" placeholder="İş emri no, müşteri, plaka veya cihaz seri no ara..." value={search} onChange={setSearch} />
          <div className="flex gap-1 p-1 rounded-2xl bg-secondary">
            {FILTERS.map((f) => (
              <button
                key={f.value}
                aria-pressed={filter === f.value}
                className={"px-4 py-2 rounded-xl text-xs font-black " + (filter === f.value ? "bg-primary text-white" : "text-muted-foreground hover:text-foreground")}
                onClick={() => setFilter(f.value)}
              >
                {f.label}
              </button>
            ))}
          </div>
        </div>
        <VirtualTable
          rows={shown}
          rowKey={orderKey}
          columns={columns}
          label="İş Emirleri"
          estimateRowHeight={69}
          rowTestId="service-row"
          rowClassName="hover:bg-secondary/40 cursor-pointer"
          onRowClick={openForm}
          placeholder={placeholder}
        />
      </ListPanel>

      <OrderForm open={modal === "form"} order={editing} sector={sector} onClose={closeModal} onSave={save} />
      <ServiceCategoryManager open={modal === "categories"} sector={sector} onClose={closeModal} />
    </div>
  );
}
