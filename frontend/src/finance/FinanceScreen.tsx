import { Pencil, Plus, RefreshCw, Tags, Trash2, TrendingDown, TrendingUp, Wallet, type LucideIcon } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import FitFigure from "../common/FitFigure";
import { tr_lira } from "../common/format";
import { keep_unchanged } from "../common/keep_unchanged";
import { EmptyText, ListPanel, SearchField } from "../common/ListPanel";
import { PagedTable } from "../common/PagedTable";
import { PAGE_ROWS, useListWindow, type ListPage } from "../common/use_list_window";
import { useRecords } from "../common/use_records";
import { VirtualTable, type Column } from "../common/VirtualTable";
import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import ExpenseCategoryManager from "./ExpenseCategoryManager";
import ExpenseForm from "./ExpenseForm";
import {
  amount_text,
  date_text,
  description_text,
  finance_totals,
  is_income,
  kind_tone,
  row_kind,
  shown_rows,
  type Expense,
  type ExpenseCategory,
  type FinanceRow,
  type FinanceTab,
  type HistoryEntry,
} from "./finance_logic";

interface DailySummary {
  total_revenue?: number;
}

function FigureCard({ title, value, icon: Icon, tone }: { title: string; value: string; icon: LucideIcon; tone: string }) {
  return (
    <div className="rounded-3xl bg-card border border-border p-4 2xl:p-5 flex items-center gap-3 2xl:gap-4 shadow-sm" data-testid="finance-card">
      <div className={"w-10 h-10 2xl:w-12 2xl:h-12 shrink-0 rounded-2xl flex items-center justify-center bg-secondary " + tone}>
        <Icon size={22} />
      </div>
      <div className="figure-box flex-1">
        <div className="text-[11px] font-black tracking-widest text-muted-foreground">{title}</div>
        <FitFigure text={value} className={tone} />
      </div>
    </div>
  );
}

const ExpenseDialog = memo(ExpenseForm);
// How long the cash book waits after the last key of a search before it asks for it.
const SEARCH_PAUSE_MS = 250;
const categoriesFailed = (err: unknown) => console.error("Gider kategorileri alınamadı:", err);
const financeKey = (row: FinanceRow) => (row_kind(row) ?? "") + row.id;

export default function FinanceScreen() {
  const [tab, setTab] = useState<FinanceTab>("expenses");
  const [expenses, setExpenses] = useState<Expense[]>([]);
  const [search, setSearch] = useState("");
  // The search the cash book was asked for: the text as typed, a moment after the last key.
  const [asked, setAsked] = useState("");
  const [loading, setLoading] = useState(true);
  const [todayRevenue, setTodayRevenue] = useState(0);
  const [chosen, setChosen] = useState<Expense | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [managerOpen, setManagerOpen] = useState(false);

  // Read with everything else (below), not on its own.
  const { list: categories, load: loadCategories } = useRecords<ExpenseCategory>("get_expense_categories", categoriesFailed, false);

  // Every money movement, newest first, a window at a time; the native side searches the whole
  // history (the category or the description containing the text, in lower case).
  const fetchHistory = useCallback(
    (offset: number, limit: number, count: boolean) => invoke_command<ListPage<HistoryEntry>>("get_transaction_history", { page: { offset, limit, search: asked, count } }),
    [asked],
  );
  const history = useListWindow(
    fetchHistory,
    (err) => void show_error("Hata", "Finansal veriler yüklenemedi: " + error_text(err)),
    true,
  );
  const { prime, restart } = history;

  const loadAll = useCallback(async () => {
    setLoading(true);
    void loadCategories();
    try {
      const [e, h, s] = await Promise.all([
        invoke_command<Expense[]>("get_expenses"),
        fetchHistory(0, PAGE_ROWS, true),
        invoke_command<DailySummary>("get_daily_summary"),
      ]);
      setExpenses((old) => keep_unchanged(old, e));
      prime(h);
      setTodayRevenue(s?.total_revenue ?? 0);
    } catch (err) {
      void show_error("Hata", "Finansal veriler yüklenemedi: " + error_text(err));
    } finally {
      setLoading(false);
    }
  }, [loadCategories, prime, fetchHistory]);

  // Everything loads on opening and on each change of tab; a new search asks for the cash book
  // alone (below).
  useEffect(() => {
    void loadAll();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- loadAll changes with each search too, and a search reloads only the cash book
  }, [tab]);

  useEffect(() => {
    const t = setTimeout(() => setAsked(search), search === "" ? 0 : SEARCH_PAUSE_MS);
    return () => clearTimeout(t);
  }, [search]);
  const searched = useRef(asked);
  useEffect(() => {
    if (searched.current === asked) return;
    searched.current = asked;
    restart();
  }, [asked, restart]);

  const rows: Expense[] = useMemo(() => shown_rows(expenses, search), [expenses, search]);
  const totals = useMemo(() => finance_totals(todayRevenue, expenses), [todayRevenue, expenses]);
  const onExpenses = tab === "expenses";

  const openForm = useCallback((expense: Expense | null) => {
    setChosen(expense);
    setFormOpen(true);
  }, []);

  const remove = useCallback(
    async (expense: Expense) => {
      const r = await ask_confirm("Sil", "Bu gider kaydı silinecek. Emin misiniz?", "Evet, Sil");
      if (!r.isConfirmed) return;
      try {
        await invoke_command("delete_expense", { id: expense.id });
        void show_success("Silindi", "Gider kaydı silindi.");
      } catch (err) {
        console.error("Gider silinemedi:", err);
      }
      await loadAll();
    },
    [loadAll],
  );

  const columns = useMemo(() => {
    const list: Column<FinanceRow>[] = [
      {
        label: "Tür / Kategori",
        width: "minmax(0, 1.4fr)",
        className: "px-4 py-3",
        cell: (row) => {
          const kind = row_kind(row);
          const income = is_income(kind);
          return (
            <div className="flex items-center gap-3">
              <span className={"w-9 h-9 shrink-0 rounded-xl flex items-center justify-center " + (income ? "bg-emerald-500/10 text-emerald-500" : "bg-red-500/10 text-red-500")}>
                {income ? <TrendingUp size={16} aria-label="Gelir" /> : <TrendingDown size={16} aria-label="Gider" />}
              </span>
              <div className="min-w-0">
                <div className="font-bold truncate">{row.category}</div>
                {kind !== undefined && <div className="text-[10px] font-mono text-muted-foreground">{kind}</div>}
              </div>
            </div>
          );
        },
      },
      { label: "Açıklama", width: "minmax(0, 2fr)", className: "truncate", cell: description_text },
      { label: "Tarih", width: "minmax(0, 1fr)", className: "tabular-nums", cell: (row) => date_text(row.date) },
      {
        label: "Tutar",
        width: "minmax(0, 1fr)",
        cell: (row) => {
          const kind = row_kind(row);
          return <span className={"font-black tabular-nums " + kind_tone(kind)}>{amount_text(kind, row.amount)}</span>;
        },
      },
    ];
    if (onExpenses) {
      list.push({
        label: "İşlem",
        width: "7rem",
        className: "text-right px-4 whitespace-nowrap",
        cell: (row) => (
          <>
            <button aria-label="Düzenle" title="Düzenle" className="p-2 rounded-lg hover:bg-secondary" onClick={() => openForm(row as Expense)}>
              <Pencil size={16} />
            </button>
            <button aria-label="Sil" title="Sil" className="p-2 rounded-lg hover:bg-red-500/10 text-red-500" onClick={() => void remove(row as Expense)}>
              <Trash2 size={16} />
            </button>
          </>
        ),
      });
    }
    return list;
  }, [onExpenses, openForm, remove]);

  const shownCount = onExpenses ? rows.length : (history.total ?? 0);
  const placeholder = loading ? "Yükleniyor..." : shownCount === 0 ? (search !== "" ? "Arama sonucu bulunamadı." : "Henüz bir işlem kaydı bulunmuyor.") : undefined;
  const placeholderRow = placeholder && <EmptyText>{placeholder}</EmptyText>;
  const closeForm = useCallback(() => {
    setFormOpen(false);
    setChosen(null);
  }, []);
  const reload = useCallback(() => void loadAll(), [loadAll]);

  // The two tabs draw their rows alike.
  const tableLook = { rowKey: financeKey, columns, rowTestId: "finance-row", rowClassName: "hover:bg-secondary/40", placeholder: placeholderRow };

  return (
    <div className="min-h-full flex flex-col gap-6 text-foreground" data-testid="finance-screen">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-3xl font-black">Finans & Kasa</h1>
          <p className="text-muted-foreground text-sm">Gelir gider takibi ve nakit yönetimi.</p>
        </div>
        <div className="flex gap-3">
          <button className="px-5 py-3 rounded-2xl bg-red-500 text-white font-black text-sm flex items-center gap-2" onClick={() => openForm(null)}>
            <Plus size={16} /> GİDER EKLE
          </button>
          <button className="px-5 py-3 rounded-2xl bg-secondary font-black text-sm flex items-center gap-2" onClick={() => setManagerOpen(true)}>
            <Tags size={16} /> KATEGORİLER
          </button>
        </div>
      </div>

      <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
        <FigureCard title="Satış Geliri (Bugün)" value={tr_lira(totals.revenue, 2)} icon={Wallet} tone="text-emerald-500" />
        <FigureCard title="Toplam Gider" value={tr_lira(totals.expenses, 2)} icon={TrendingDown} tone="text-red-500" />
        <FigureCard
          title="Net Kâr / Zarar"
          value={tr_lira(totals.net, 2)}
          icon={totals.net >= 0 ? TrendingUp : TrendingDown}
          tone={totals.net >= 0 ? "text-primary" : "text-red-500"}
        />
      </div>

      <div className="flex gap-2" role="tablist">
        {(
          [
            ["expenses", "Gider Takibi"],
            ["cash", "Günlük Kasa (İşlemler)"],
          ] as const
        ).map(([id, label]) => (
          <button
            key={id}
            role="tab"
            aria-selected={tab === id}
            className={"px-5 py-3 rounded-2xl font-black text-sm " + (tab === id ? "bg-primary text-white" : "bg-secondary")}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </div>

      <ListPanel>
        <div className="p-4 border-b border-border flex gap-3">
          <SearchField placeholder="Ara (kategori, açıklama)..." value={search} onChange={setSearch} />
          <button className="px-5 py-3 rounded-2xl bg-secondary font-black text-sm flex items-center gap-2" onClick={() => void loadAll()}>
            <RefreshCw size={16} className={loading ? "animate-spin" : ""} /> Yenile
          </button>
        </div>
        {onExpenses ? (
          <VirtualTable {...tableLook} rows={rows} label="Gider Takibi" estimateRowHeight={61} />
        ) : (
          <PagedTable
            {...tableLook}
            count={history.total ?? 0}
            rowAt={history.rowAt}
            want={history.want}
            version={history.version}
            label="Günlük Kasa (İşlemler)"
            rowHeight={61}
          />
        )}
      </ListPanel>

      <ExpenseDialog open={formOpen} expense={chosen} categories={categories} onClose={closeForm} onSaved={reload} />
      <ExpenseCategoryManager open={managerOpen} onClose={() => setManagerOpen(false)} onChanged={() => void loadCategories()} />
    </div>
  );
}
