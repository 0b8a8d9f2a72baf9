import { CalendarDays, Gift, Megaphone, Pencil, Percent, Plus, Power, Star, Ticket, Trash2, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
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

export default function CampaignsScreen() {
  const [campaigns, setCampaigns] = useState<Campaign[]>([]);
  const [loading, setLoading] = useState(true);
  const [chosen, setChosen] = useState<Campaign | null>(null);
  const [formOpen, setFormOpen] = useState(false);

  const load = useCallback(async () => {
    try {
      setCampaigns(await invoke_command<Campaign[]>("get_campaigns"));
    } catch (err) {
      void show_error("Hata", "Kampanyalar yüklenemedi: " + error_text(err));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const openForm = (c: Campaign | null) => {
    setChosen(c);
    setFormOpen(true);
  };

  const toggle = async (c: Campaign) => {
    try {
      await invoke_command("save_campaign", { c: { ...c, is_active: !c.is_active } });
    } catch (err) {
      void show_error("Hata", error_text(err));
    }
    await load();
  };

  const remove = async (c: Campaign) => {
    const r = await ask_confirm("Sil", `"${c.title}" kampanyası silinecek. Emin misiniz?`, "Evet, Sil");
    if (!r.isConfirmed) return;
    try {
      await invoke_command("delete_campaign", { id: c.id });
      void show_success("Silindi", "Kampanya silindi.");
    } catch (err) {
      console.error("Kampanya silinemedi:", err);
    }
    await load();
  };

  const counts = campaign_counts(campaigns);
  const active = campaigns.filter((c) => c.is_active);
  const passive = campaigns.filter((c) => !c.is_active);

  const section = (title: string, list: Campaign[], empty: string) => (
    <section className="space-y-3" aria-label={title}>
      <h2 className="text-lg font-black flex items-center gap-2">
        {title}
        <span className="px-2 py-0.5 rounded-lg bg-secondary text-xs" data-testid="campaign-section-count">
          {list.length}
        </span>
      </h2>
      {list.length === 0 ? (
        <p className="text-sm text-muted-foreground">{empty}</p>
      ) : (
        <div className="grid md:grid-cols-2 xl:grid-cols-3 gap-4">
          {list.map((c) => (
            <CampaignCard key={c.id} c={c} onSwitch={() => void toggle(c)} onEdit={() => openForm(c)} onDelete={() => void remove(c)} />
          ))}
        </div>
      )}
    </section>
  );

  return (
    <div className="space-y-6 text-foreground" data-testid="campaigns-screen">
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
        <>
          {section("Aktif Kampanyalar", active, "Aktif kampanya yok.")}
          {section("Pasif Kampanyalar", passive, "Pasif kampanya yok.")}
        </>
      )}

      <CampaignForm open={formOpen} campaign={chosen} onClose={() => setFormOpen(false)} onSaved={() => void load()} />
    </div>
  );
}
