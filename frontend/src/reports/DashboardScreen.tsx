import { AlertTriangle, Building2, Info, ShoppingBag, TrendingDown, TrendingUp, Wallet, Wrench, Globe, type LucideIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { invoke_command } from "../shell/ipc";
import type { Sale } from "../common/records";
import FitFigure from "../common/FitFigure";
import { lira } from "../common/format";
import { hh_mm, sale_number, short_method } from "./formatting";
import type { Branch, DashboardStats } from "./types";

const ZERO: DashboardStats = { today_revenue: 0, today_sales_count: 0, marketplace_revenue: 0, total_receivables: 0, pending_services_count: 0, low_stock_count: 0 };

function FigureCard({ title, value, line, badge, positive, icon: Icon }: { title: string; value: string; line: string; badge: string; positive: boolean; icon: LucideIcon }) {
  return (
    <div className="figure-box rounded-3xl bg-card border border-border p-5 shadow-sm" data-testid="figure-card">
      <div className="flex items-center justify-between">
        <div className="w-11 h-11 rounded-2xl bg-primary/10 text-primary flex items-center justify-center">
          <Icon size={20} />
        </div>
        <span className={"px-2 py-1 rounded-lg text-[11px] font-black flex items-center gap-1 " + (positive ? "bg-emerald-500/15 text-emerald-600" : "bg-orange-500/15 text-orange-600")}>
          {positive ? <TrendingUp size={12} /> : <TrendingDown size={12} />}
          {badge}
        </span>
      </div>
      <div className="mt-4 text-[11px] font-black tracking-widest text-muted-foreground">{title}</div>
      <FitFigure text={value} largest="1.875rem" />
      <div className="text-xs text-muted-foreground mt-1">{line}</div>
    </div>
  );
}

export default function DashboardScreen() {
  const [stats, setStats] = useState<DashboardStats>(ZERO);
  const [sales, setSales] = useState<Sale[]>([]);
  const [branches, setBranches] = useState<Branch[]>([]);
  const [modules, setModules] = useState<string[]>(["pos", "stock", "crm", "reports", "settings"]);

  useEffect(() => {
    Promise.all([
      invoke_command<DashboardStats>("get_dashboard_stats"),
      invoke_command<Sale[]>("get_recent_sales"),
      invoke_command<Branch[]>("get_branches"),
      invoke_command<{ enabled_modules?: string[] }>("get_app_settings"),
    ])
      .then(([s, r, b, settings]) => {
        setStats(s);
        setSales(r);
        setBranches(b);
        if (settings?.enabled_modules) setModules(settings.enabled_modules);
      })
      .catch((err) => console.error("Genel bakış verileri alınamadı:", err));
  }, []);

  const recent = sales.slice(0, 5);
  const today = new Date().toLocaleDateString("tr-TR", { day: "numeric", month: "long", year: "numeric" });

  return (
    <div className="space-y-6 text-foreground" data-testid="dashboard-screen">
      <div className="flex flex-wrap items-end justify-between gap-2">
        <div>
          <h1 className="text-3xl font-black">Hoş Geldiniz</h1>
          <p className="text-muted-foreground text-sm">İşletmenizin genel durumu ve kritik veriler</p>
        </div>
        <div className="text-sm font-bold text-muted-foreground">{today}</div>
      </div>

      <div className="grid sm:grid-cols-2 xl:grid-cols-4 gap-4">
        <FigureCard
          title="Bugünkü Ciro"
          value={lira(stats.today_revenue)}
          line={`${stats.today_sales_count} işlemden`}
          badge={stats.today_revenue > 0 ? "+aktif" : "—"}
          positive={stats.today_revenue > 0}
          icon={ShoppingBag}
        />
        {modules.includes("service") && (
          <FigureCard
            title="Bekleyen Servis"
            value={String(stats.pending_services_count)}
            line={`${stats.pending_services_count} iş emri takibinde`}
            badge={stats.pending_services_count > 0 ? "İşlem Bekliyor" : "Temiz"}
            positive={stats.pending_services_count === 0}
            icon={Wrench}
          />
        )}
        {modules.includes("marketplace") && (
          <FigureCard
            title="Pazaryeri Satış"
            value={lira(stats.marketplace_revenue)}
            line="Güncel platform satışları"
            badge={stats.marketplace_revenue > 0 ? "+aktif" : "Veri Yok"}
            positive={stats.marketplace_revenue > 0}
            icon={Globe}
          />
        )}
        <FigureCard
          title="Toplam Alacak"
          value={lira(stats.total_receivables)}
          line="Müşteri borç toplamı"
          badge={stats.total_receivables > 0 ? "Tahsil Bekliyor" : "Temiz"}
          positive={stats.total_receivables === 0}
          icon={Wallet}
        />
      </div>

      <div className="grid md:grid-cols-2 gap-4">
        {stats.low_stock_count > 0 && (
          <div className="rounded-2xl p-4 bg-orange-500/10 border border-orange-500/30 flex gap-3">
            <AlertTriangle className="text-orange-500 shrink-0" />
            <div>
              <div className="font-black text-orange-600">Kritik Stok Uyarısı</div>
              <div className="text-sm">{stats.low_stock_count} ürün kritik seviyede.</div>
            </div>
          </div>
        )}
        <div className="rounded-2xl p-4 bg-blue-500/10 border border-blue-500/30 flex gap-3">
          <Info className="text-blue-500 shrink-0" />
          <div>
            <div className="font-black text-blue-600">Sistem Durumu</div>
            <div className="text-sm">Tarnik tüm modülleriyle sorunsuz çalışıyor.</div>
          </div>
        </div>
      </div>

      <div className="grid xl:grid-cols-2 gap-6">
        <section className="rounded-3xl bg-card border border-border p-5">
          <div className="flex items-center justify-between mb-4">
            <h2 className="font-black">Şube Durumu</h2>
            <span className="text-xs text-muted-foreground">{branches.length} aktif şube</span>
          </div>
          {branches.length === 0 && <p className="text-sm text-muted-foreground">Henüz şube tanımlanmamış.</p>}
          <ul className="space-y-3">
            {branches.map((b, i) => (
              <li key={b.id} className="p-3 rounded-2xl bg-secondary">
                <div className="flex items-center gap-3">
                  <Building2 size={18} className="text-primary" />
                  <div className="flex-1 min-w-0">
                    <div className="font-bold">{b.name}</div>
                    <div className="text-xs text-muted-foreground truncate">{b.address || "Adres tanımlı değil"}</div>
                  </div>
                  <span className="flex items-center gap-1 text-xs font-bold text-emerald-600">
                    <span className="w-2 h-2 rounded-full bg-emerald-500" /> Aktif
                  </span>
                </div>
                <div className="mt-2 h-1.5 rounded-full bg-background overflow-hidden">
                  <div className="h-full bg-primary rounded-full" style={{ width: `${Math.max(20, 100 - 25 * i)}%` }} />
                </div>
              </li>
            ))}
          </ul>
        </section>
        <section className="rounded-3xl bg-card border border-border p-5">
          <h2 className="font-black mb-4">Son {Math.min(5, sales.length)} İşlem</h2>
          {recent.length === 0 && <p className="text-sm text-muted-foreground">Henüz satış yapılmamış.</p>}
          <ul className="space-y-2">
            {recent.map((s) => (
              <li key={s.id} className="flex items-center justify-between p-3 rounded-2xl bg-secondary" data-testid="recent-sale">
                <div>
                  <div className="font-mono font-bold">{sale_number(s.id, 6)}</div>
                  <div className="text-xs text-muted-foreground">{hh_mm(s.created_at)}</div>
                </div>
                <div className="text-right">
                  <div className="font-black">{lira(s.total_amount)}</div>
                  <div className="text-[10px] font-black text-muted-foreground">{short_method(s.payment_method)}</div>
                </div>
              </li>
            ))}
          </ul>
        </section>
      </div>
    </div>
  );
}
