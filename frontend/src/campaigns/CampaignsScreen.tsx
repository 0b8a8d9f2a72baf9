import { CalendarDays, Gift, Megaphone, Pencil, Percent, Plus, Power, Star, Ticket, Trash2, type LucideIcon } from "lucide-react";
import { memo, useCallback, useMemo, useState } from "react";
import { useRecords } from "../common/use_records";
import { CardRow, VirtualList, card_rows, useColumnCount, type ListGroup } from "../common/VirtualList";
import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import CampaignForm from "./CampaignForm";
import { campaign_counts, end_text, kind_info, value_text, type Campaign, type KindTone } from "./campaign_logic";

// Written out whole so the style build keeps the class names.
export const KIND_TONES: Record<KindTone, string> = {
  orange: "bg-orange-500/10 text-orange-500",
  blue: "bg-blue-500/10 text-blue-500",
  amber: "bg-amber-500/10 text-amber-500",
  neutral: "bg-secondary text-muted-foreground",
};

export const KIND_ICONS: Record<string, LucideIcon> = { DISCOUNT: Percent, COUPON: Ticket, LOYALTY: Star };

function CountCard({ title, count, line, tone }: { title: string; count: number; line: string; tone: string }) {
  return (
    <div className="rounded-3xl bg-card border border-border p-5 shadow-sm" data-testid="campaign-count">
      <div className="text-[11px] font-black tracking-widest text-muted-foreground">{title}</div>
      <div className={"mt-2 text-[10px] font-bold " + tone}>Kampanya</div>
      <div className={"text-3xl font-black tabular-nums " + tone} data-testid="campaign-count-value">
        {count}
      </div>
      <div className="text-xs text-muted-foreground">{line}</div>
    </div>
  );
}

function CampaignCard({ c, onSwitch, onEdit, onDelete }: { c: Campaign; onSwitch: () => void; onEdit: () => void; onDelete: () => void }) {
  const info = kind_info(c.kind);
  const Icon = KIND_ICONS[c.kind] ?? Megaphone;
  return (
    <div className="rounded-3xl bg-card border border-border p-5 shadow-sm space-y-3" data-testid="campaign-card">
      <div className="flex items-start gap-3">
        <div className={"w-11 h-11 rounded-2xl flex items-center justify-center shrink-0 " + KIND_TONES[info.tone]} title={info.label}>
          <Icon size={20} />
        </div>
        <div className="flex-1 min-w-0">
          <div className="font-black truncate">{c.title}</div>
          <div className="text-[10px] font-bold text-muted-foreground">{info.label}</div>
        </div>
        <span className={"px-2 py-1 rounded-lg text-[10px] font-black " + (c.is_active ? "bg-emerald-500/15 text-emerald-600" : "bg-secondary text-muted-foreground")}>
          {c.is_active ? "YAYINDA" : "PASİF"}
        </span>
      </div>
      <div className="text-2xl font-black">{value_text(c)}</div>
      {c.description && <p className="text-sm text-muted-foreground">{c.description}</p>}
      <div className="flex items-center justify-between gap-2 pt-2 border-t border-border">
        <span className="text-xs text-muted-foreground flex items-center gap-1">
          <CalendarDays size={14} />
          {" Son: " + end_text(c.end_date)}
        </span>
        <div className="flex gap-1">
          <button
            title={c.is_active ? "Pasife Al" : "Yayınla"}
            aria-label={c.is_active ? "Pasife Al" : "Yayınla"}
            className={"p-2 rounded-lg hover:bg-secondary " + (c.is_active ? "text-emerald-500" : "text-muted-foreground")}
            onClick={onSwitch}
          >
            <Power size={16} />
          </button>
          <button title="Düzenle" aria-label="Düzenle" className="p-2 rounded-lg hover:bg-secondary" onClick={onEdit}>
            <Pencil size={16} />
          </button>
          <button title="Sil" aria-label="Sil" className="p-2 rounded-lg hover:bg-red-500/10 text-red-500" onClick={onDelete}>
            <Trash2 size={16} />
          </button>
        </div>
      </div>
    </div>
  );
}

// The two sections as one list: a heading, then the empty line or the rows of cards.
type SectionEntry =
  | { kind: "heading"; key: string; title: string; count: number; first: boolean }
  | { kind: "empty"; key: string; text: string }
  | { kind: "cards"; key: string; cards: Campaign[] };

const FormDialog = memo(CampaignForm);
const readFailed = (err: unknown) => void show_error("Hata", "Kampanyalar yüklenemedi: " + error_text(err));
const campaignKey = (c: Campaign) => c.id;
const entryKey = (e: SectionEntry) => e.key;
const campaignColumns = (width: number) => (width >= 900 ? 3 : width >= 560 ? 2 : 1);

export default function CampaignsScreen() {
  const { list: campaigns, loading, load } = useRecords<Campaign>("get_campaigns", readFailed);
  const [chosen, setChosen] = useState<Campaign | null>(null);
  const [formOpen, setFormOpen] = useState(false);

  const openForm = useCallback((c: Campaign | null) => {
    setChosen(c);
    setFormOpen(true);
  }, []);
  const closeForm = useCallback(() => setFormOpen(false), []);
  const reload = useCallback(() => void load(), [load]);

  const toggle = useCallback(
    async (c: Campaign) => {
      try {
        await invoke_command("save_campaign", { c: { ...c, is_active: !c.is_active } });
      } catch (err) {
        void show_error("Hata", error_text(err));
      }
      await load();
    },
    [load],
  );

  const remove = useCallback(
    async (c: Campaign) => {
      const r = await ask_confirm("Sil", `"${c.title}" kampanyası silinecek. Emin misiniz?`, "Evet, Sil");
      if (!r.isConfirmed) return;
      try {
        await invoke_command("delete_campaign", { id: c.id });
        void show_success("Silindi", "Kampanya silindi.");
      } catch (err) {
        console.error("Kampanya silinemedi:", err);
      }
      await load();
    },
    [load],
  );

  const counts = useMemo(() => campaign_counts(campaigns), [campaigns]);
  const [measureRef, columns] = useColumnCount(campaignColumns);
  const { entries, groups } = useMemo(() => {
    const out: SectionEntry[] = [];
    const spans: ListGroup[] = [];
    const add = (title: string, list: Campaign[], empty: string, first: boolean) => {
      const before = out.length;
      out.push({ kind: "heading", key: "h" + title, title, count: list.length, first });
      if (list.length === 0) out.push({ kind: "empty", key: "e" + title, text: empty });
      for (const row of card_rows(list, columns)) out.push({ kind: "cards", key: "r" + row[0].id, cards: row });
      spans.push({ label: title, count: out.length - before });
    };
    add("Aktif Kampanyalar", campaigns.filter((c) => c.is_active), "Aktif kampanya yok.", true);
    add("Pasif Kampanyalar", campaigns.filter((c) => !c.is_active), "Pasif kampanya yok.", false);
    return { entries: out, groups: spans };
  }, [campaigns, columns]);

  const renderCard = useCallback(
    (c: Campaign) => <CampaignCard c={c} onSwitch={() => void toggle(c)} onEdit={() => openForm(c)} onDelete={() => void remove(c)} />,
    [toggle, openForm, remove],
  );
  const renderEntry = useCallback(
    (e: SectionEntry) => {
      if (e.kind === "heading")
        return (
          <h2 className={"text-lg font-black flex items-center gap-2 pb-3 " + (e.first ? "" : "pt-3")}>
            {e.title}
            <span className="px-2 py-0.5 rounded-lg bg-secondary text-xs" data-testid="campaign-section-count">
              {e.count}
            </span>
          </h2>
        );
      if (e.kind === "empty") return <p className="text-sm text-muted-foreground pb-4">{e.text}</p>;
      return <CardRow row={e.cards} columns={columns} itemKey={campaignKey} renderCard={renderCard} />;
    },
    [columns, renderCard],
  );

  return (
    <div className="min-h-full flex flex-col gap-6 text-foreground" data-testid="campaigns-screen">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-3xl font-black">Kampanyalar & Sadakat</h1>
          <p className="text-muted-foreground text-sm">Müşterilerinize özel teklifler sunarak satışları artırın.</p>
        </div>
        <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center gap-2" onClick={() => openForm(null)}>
          <Plus size={16} /> YENİ KAMPANYA
        </button>
      </div>

      <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
        <CountCard title="Aktif Kampanya" count={counts.active} line="Şu an yayında olan" tone="text-blue-500" />
        <CountCard title="Pasif Kampanya" count={counts.passive} line="Devre dışı bırakılan" tone="text-rose-500" />
        <CountCard title="Toplam Kampanya" count={counts.total} line="Tüm zamanlar" tone="text-amber-500" />
      </div>

      {loading ? (
        <p className="text-center py-10 text-muted-foreground">Yükleniyor...</p>
      ) : campaigns.length === 0 ? (
        <div className="rounded-3xl bg-card border border-border p-10 text-center space-y-3">
          <Gift size={40} className="mx-auto text-muted-foreground" />
          <h2 className="text-xl font-black">Henüz kampanya yok</h2>
          <p className="text-sm text-muted-foreground">İlk kampanyanızı oluşturarak müşteri sadakatini artırın.</p>
          <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm" onClick={() => openForm(null)}>
            İlk Kampanyayı Oluştur
          </button>
        </div>
      ) : (
        <div ref={measureRef} className="grow basis-0 min-h-[28rem] flex flex-col">
          <VirtualList entries={entries} entryKey={entryKey} renderEntry={renderEntry} estimateSize={220} label="Kampanyalar" role="region" groups={groups} />
        </div>
      )}

      <FormDialog open={formOpen} campaign={chosen} onClose={closeForm} onSaved={reload} />
    </div>
  );
}
