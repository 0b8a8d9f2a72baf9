import { ArrowRight, FileSpreadsheet, RefreshCw, Search, TrendingUp } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke_command } from "../shell/ipc";
import { useCodeSearch } from "../shell/keyboard";
import { take_sale_history_request } from "../common/page_flags";
import type { Customer, Sale } from "../common/records";
import { PagedTable } from "../common/PagedTable";
import { useListWindow, type ListPage } from "../common/use_list_window";
import type { Column } from "../common/VirtualTable";
import FitFigure from "../common/FitFigure";
import { lira } from "../common/format";
import { EmptyText, ListPanel } from "../common/ListPanel";
import { customer_cell, hh_mm, market_share, sale_number, settlement, short_method, table_method } from "./formatting";
import SaleDetailDialog from "./SaleDetailDialog";
import type { DailySummary, TopProduct, UserRecord } from "./types";

function Card({ title, value, badge, line }: { title: string; value: string; badge: string; line: string }) {
  return (
    <div className="figure-box rounded-3xl bg-card border border-border p-5" data-testid="report-card">
      <div className="flex justify-between items-center">
        <span className="text-[11px] font-black tracking-widest text-muted-foreground">{title}</span>
        <span className="px-2 py-1 rounded-lg bg-emerald-500/15 text-emerald-600 text-[11px] font-black flex items-center gap-1">
          <TrendingUp size={12} />
          {badge}
        </span>
      </div>
      <FitFigure text={value} largest="1.875rem" className="mt-3" />
      <div className="text-xs text-muted-foreground">{line}</div>
    </div>
  );
}

const DetailDialog = memo(SaleDetailDialog);
// How long the history waits after the last key of a search before it asks for it.
const SEARCH_PAUSE_MS = 250;
const NO_CUSTOMERS: Customer[] = [];
const saleKey = (s: Sale) => s.id;

export default function ReportsScreen() {
  const [summary, setSummary] = useState<DailySummary>({ total_revenue: 0, transaction_count: 0, average_ticket: 0 });
  const [top, setTop] = useState<TopProduct[]>([]);
  const [recent, setRecent] = useState<Sale[]>([]);
  // null until the customers are in.
  const [customers, setCustomers] = useState<Customer[] | null>(null);
  const [users, setUsers] = useState<UserRecord[]>([]);
  const [tab, setTab] = useState<"dashboard" | "records">("dashboard");
  const [search, setSearch] = useState("");
  // On the history's tab a code scanned on the screen's controls lands in its search.
  const searchRef = useRef<HTMLInputElement>(null);
  useCodeSearch(searchRef, setSearch, tab === "records");
  const [chosen, setChosen] = useState<Sale | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  // The search the history was asked for: the text as typed, a moment after the last key.
  const [asked, setAsked] = useState("");

  useEffect(() => {
    const t = setTimeout(() => setAsked(search), search === "" ? 0 : SEARCH_PAUSE_MS);
    return () => clearTimeout(t);
  }, [search]);
  // Every sale, newest first, a window at a time; the native side searches the whole history
  // (the sale's id or its customer's name containing the text, in lower case). Asked for before
  // the figures: the native side answers one call at a time, and the best sellers take long.
  const fetchHistory = useCallback(
    (offset: number, limit: number, count: boolean) =>
      invoke_command<ListPage<Sale>>("get_sales_history", { startDate: null, endDate: null, page: { offset, limit, search: asked, count } }),
    [asked],
  );
  const history = useListWindow(fetchHistory, (err) => console.error("Satış geçmişi alınamadı:", err));

  // Each list shows as soon as it is in; the customers come before the best sellers (the native
  // side answers one call at a time and the best sellers take long), so the history's names do
  // not wait for them.
  const load = useCallback(async () => {
    setLoading(true);
    const results = await Promise.allSettled([
      invoke_command<DailySummary>("get_daily_summary").then(setSummary),
      invoke_command<Customer[]>("get_customers").then(setCustomers),
      invoke_command<UserRecord[]>("get_users").then(setUsers),
      invoke_command<Sale[]>("get_recent_sales").then(setRecent),
      invoke_command<TopProduct[]>("get_top_products").then(setTop),
    ]);
    for (const r of results) if (r.status === "rejected") console.error("Rapor verileri alınamadı:", r.reason);
    setLoading(false);
  }, []);

  useEffect(() => {
    void load();
    if (take_sale_history_request()) setTab("records");
  }, [load]);

  const open = useCallback((s: Sale) => {
    setChosen(s);
    setDialogOpen(true);
  }, []);
  const closeDialog = useCallback(() => setDialogOpen(false), []);
  const names = useMemo(() => customers && new Map(customers.map((c) => [c.id, c.name])), [customers]);

  const first = top[0]?.revenue || 1;

  const columns = useMemo<Column<Sale>[]>(
    () => [
      { label: "Fiş / ID", width: "minmax(0, 1fr)", className: "px-4 py-3 font-mono font-bold", cell: (s) => sale_number(s.id, 8) },
      { label: "Tarih", width: "minmax(0, 1.3fr)", cell: (s) => new Date(s.created_at).toLocaleString() },
      { label: "Müşteri", width: "minmax(0, 1.5fr)", className: "truncate", cell: (s) => customer_cell(s.customer_id, names) },
      {
        label: "Ödeme",
        width: "minmax(0, 1fr)",
        cell: (s) => (
          <span className={"px-2 py-1 rounded-lg text-[11px] font-black " + (s.payment_method === "CASH" ? "bg-emerald-500/15 text-emerald-600" : "bg-blue-500/15 text-blue-600")}>
            {table_method(s.payment_method)}
          </span>
        ),
      },
      { label: "Tutar", width: "minmax(0, 0.8fr)", className: "font-black", cell: (s) => lira(s.total_amount) },
      {
        label: "Detay",
        width: "6rem",
        className: "px-4 text-right",
        cell: (s) => (
          <button className="text-xs font-black text-primary" onClick={() => open(s)}>
            Detay
          </button>
        ),
      },
    ],
    [names, open],
  );

  return (
    <div className="min-h-full flex flex-col gap-6 text-foreground" data-testid="reports-screen">
      <div className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h1 className="text-3xl font-black">Fişler ve Raporlar</h1>
          <p className="text-muted-foreground text-sm">Satış analizi ve işlem geçmişi</p>
        </div>
        <div className="flex gap-3">
          <button aria-label="Yenile" className="p-3 rounded-2xl bg-secondary" onClick={() => {
              history.restart();
              void load();
            }}>
            <RefreshCw size={18} className={loading ? "animate-spin" : ""} />
          </button>
          <button className="px-5 py-3 rounded-2xl bg-emerald-500 text-white font-black text-sm flex items-center gap-2">
            <FileSpreadsheet size={16} /> EXCEL OLARAK AKTAR
          </button>
        </div>
      </div>

      <div className="flex gap-2">
        {(
          [
            ["dashboard", "Genel Bakış"],
            ["records", "İşlem Geçmişi"],
          ] as const
        ).map(([id, label]) => (
          <button key={id} className={"px-5 py-2 rounded-xl font-black text-sm " + (tab === id ? "bg-primary text-white" : "bg-secondary")} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>

      {tab === "dashboard" && (
        <>
          <div className="grid md:grid-cols-3 gap-4">
            <Card title="GÜNLÜK CİRO" value={lira(summary.total_revenue, "user2")} badge="+12.5%" line="Düne göre değişim" />
            <Card title="İŞLEM ADEDİ" value={String(summary.transaction_count)} badge="+5" line="Başarılı tahsilatlar" />
            <Card title="ORTALAMA SEPET" value={lira(summary.average_ticket, "user2")} badge="-2.1%" line="İşlem başı değer" />
          </div>
          <div className="grid xl:grid-cols-2 gap-6">
            <section className="rounded-3xl bg-card border border-border p-5">
              <h2 className="font-black">En Çok Satanlar</h2>
              <p className="text-xs text-muted-foreground mb-4">Ciro Bazlı Analiz</p>
              {top.length === 0 && <p className="text-sm text-muted-foreground">Veri bekleniyor...</p>}
              <ul className="space-y-4">
                {top.map((t) => (
                  <li key={t.name}>
                    <div className="flex justify-between text-sm font-bold">
                      <span>{t.name}</span>
                      <span>{lira(t.revenue, "user")}</span>
                    </div>
                    <div className="h-2 rounded-full bg-secondary mt-1 overflow-hidden">
                      <div className="h-full bg-primary rounded-full" style={{ width: `${(t.revenue / first) * 100}%` }} />
                    </div>
                    <div className="flex justify-between text-[11px] text-muted-foreground mt-1">
                      <span>{t.quantity.toFixed(0)} Birim Satış</span>
                      <span>% {market_share(t.revenue, summary.total_revenue)} Pazar Payı</span>
                    </div>
                  </li>
                ))}
              </ul>
            </section>
            <section className="rounded-3xl bg-card border border-border p-5">
              <div className="flex justify-between items-center mb-4">
                <h2 className="font-black">Hızlı Bakış</h2>
                <button className="text-xs font-black text-primary flex items-center gap-1" onClick={() => setTab("records")}>
                  TÜMÜ GÖR <ArrowRight size={12} />
                </button>
              </div>
              {recent.length === 0 && <p className="text-sm text-muted-foreground">Henüz bir satış gerçekleşmedi.</p>}
              <ul className="space-y-2">
                {recent.slice(0, 10).map((s) => (
                  <li key={s.id}>
                    <button className="w-full flex justify-between items-center p-3 rounded-2xl bg-secondary hover:bg-primary/10" onClick={() => open(s)}>
                      <div className="text-left">
                        <div className="font-mono font-bold">{sale_number(s.id, 6)}</div>
                        <div className="text-[11px] text-muted-foreground">
                          {hh_mm(s.created_at)} · {short_method(s.payment_method)}
                        </div>
                      </div>
                      <div className="text-right">
                        <div className="font-black">{lira(s.total_amount)}</div>
                        <div className={"text-[10px] font-bold " + (s.payment_method === "ACCOUNT" ? "text-amber-600" : "text-emerald-600")}>{settlement(s.payment_method)}</div>
                      </div>
                    </button>
                  </li>
                ))}
              </ul>
            </section>
          </div>
        </>
      )}

      {tab === "records" && (
        <ListPanel>
          <div className="p-4 flex flex-wrap gap-3 border-b border-border">
            <div className="relative flex-1 min-w-64">
              <Search size={16} className="absolute left-4 top-1/2 -translate-y-1/2 text-muted-foreground" />
              <input ref={searchRef} className="w-full pl-11 pr-4 py-3 rounded-2xl bg-secondary outline-none" placeholder="Fiş no, müşteri adı veya tarih ile arama yapın..." value={search} onChange={(e) => setSearch(e.target.value)} />
            </div>
            <input type="date" aria-label="Başlangıç" className="px-3 rounded-xl bg-secondary" />
            <span className="self-center">→</span>
            <input type="date" aria-label="Bitiş" className="px-3 rounded-xl bg-secondary" />
            <button className="px-4 rounded-xl bg-secondary font-black text-sm">Filtrele</button>
          </div>
          <PagedTable
            count={history.total ?? 0}
            rowAt={history.rowAt}
            want={history.want}
            version={history.version}
            rowKey={saleKey}
            columns={columns}
            label="İşlem Geçmişi"
            rowHeight={45}
            rowTestId="history-row"
            placeholder={history.total === 0 ? <EmptyText>Aranan kriterlerde işlem bulunamadı.</EmptyText> : undefined}
          />
        </ListPanel>
      )}

      <DetailDialog open={dialogOpen} sale={chosen} customers={customers ?? NO_CUSTOMERS} users={users} onClose={closeDialog} />
    </div>
  );
}
