import { Clock, Link2, RefreshCw, Settings2, Store } from "lucide-react";
import { useCallback, useEffect, useState, type FormEvent } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import type { AppSettings } from "../common/app_settings";
import { useSettingsStore } from "../shell/settings_store";
import {
  PLATFORMS,
  STATUS_BADGE,
  active_count,
  config_of,
  config_to_save,
  last_sync_text,
  platform_status,
  with_check_credentials,
  type MarketplaceConfig,
  type PlatformCode,
} from "./marketplace_logic";

function Figure({ title, value }: { title: string; value: number }) {
  return (
    <div className="rounded-3xl bg-card border border-border p-6 shadow-sm" data-testid="market-figure">
      <div className="text-4xl font-black tabular-nums" data-testid="figure-value">
        {value}
      </div>
      <div className="text-[11px] font-black tracking-widest text-muted-foreground mt-1">{title}</div>
    </div>
  );
}

// Copies the saved credentials into the settings keys that the order check reads.
async function store_check_credentials(config: MarketplaceConfig): Promise<void> {
  const settings = await invoke_command<AppSettings>("get_app_settings");
  const next = with_check_credentials(settings, config);
  if (!next) return;
  await invoke_command("save_app_settings", { settings: next });
  useSettingsStore.getState().updateSettings(next);
}

export default function MarketplaceScreen() {
  const [configs, setConfigs] = useState<MarketplaceConfig[]>([]);
  const [syncing, setSyncing] = useState<PlatformCode | "ALL" | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [dialogPlatform, setDialogPlatform] = useState<PlatformCode | null>(null);
  const [apiKey, setApiKey] = useState("");
  const [apiSecret, setApiSecret] = useState("");

  const load = useCallback(async () => {
    try {
      setConfigs(await invoke_command<MarketplaceConfig[]>("get_marketplace_configs"));
    } catch (err) {
      console.error("Pazaryeri bağlantıları alınamadı:", error_text(err));
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const sync = async (code: PlatformCode | "ALL") => {
    setSyncing(code);
    try {
      await invoke_command("sync_marketplaces");
      await load();
    } catch (err) {
      console.error("Pazaryeri senkronizasyonu başarısız:", error_text(err));
    } finally {
      setSyncing(null);
    }
  };

  const openDialog = (code: PlatformCode) => {
    const row = config_of(configs, code);
    setDialogPlatform(code);
    setApiKey(row?.api_key ?? "");
    setApiSecret(row?.api_secret ?? "");
    setDialogOpen(true);
  };

  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (!dialogPlatform) return;
    const config = config_to_save(configs, dialogPlatform, apiKey, apiSecret);
    try {
      await invoke_command("save_marketplace_config", { config });
    } catch (err) {
      console.error("Pazaryeri bağlantısı kaydedilemedi:", error_text(err));
      return;
    }
    try {
      await store_check_credentials(config);
    } catch (err) {
      console.error("Sipariş kontrolünün anahtarları güncellenemedi:", error_text(err));
    }
    setDialogOpen(false);
    await load();
  };

  return (
    <div className="space-y-6 text-foreground" data-testid="marketplace-screen">
      <div>
        <h1 className="text-3xl font-black">Pazaryeri Entegrasyonu</h1>
        <p className="text-muted-foreground text-sm">E-ticaret kanallarınızı tek bir merkezden yönetin.</p>
      </div>

      <div className="grid md:grid-cols-3 gap-4">
        <Figure title="Aktif Entegrasyon" value={active_count(configs)} />
        <Figure title="Toplam Platform" value={PLATFORMS.length} />
        <Figure title="Bekleyen İşlem" value={0} />
      </div>

      <section className="rounded-3xl bg-card border border-border overflow-hidden">
        <div className="flex items-center justify-between px-6 py-4 border-b border-border">
          <h2 className="text-xs font-black tracking-widest text-muted-foreground flex items-center gap-2">
            <Store size={16} /> PLATFORMLAR
          </h2>
          <button className="px-4 py-2 rounded-xl bg-primary text-white font-black text-xs flex items-center gap-2" onClick={() => void sync("ALL")}>
            <RefreshCw size={14} className={syncing === "ALL" ? "animate-spin" : ""} aria-hidden /> TÜMÜNÜ SENKRONİZE ET
          </button>
        </div>
        <ul className="divide-y divide-border">
          {PLATFORMS.map((p) => {
            const status = platform_status(configs, p.code);
            const connected = status !== "not_connected";
            return (
              <li key={p.code} data-testid="platform-card" aria-label={p.name} className="flex flex-wrap items-center gap-4 px-6 py-5">
                <span className="w-12 h-12 rounded-2xl bg-primary/10 text-primary flex items-center justify-center text-xl font-black">{p.letter}</span>
                <div className="flex-1 min-w-48">
                  <div className="flex items-center gap-2">
                    <span className="font-black">{p.name}</span>
                    <span
                      className={
                        "px-2 py-0.5 rounded-lg text-[10px] font-black " + (status === "online" ? "bg-emerald-500/10 text-emerald-500" : "bg-secondary text-muted-foreground")
                      }
                    >
                      {STATUS_BADGE[status]}
                    </span>
                  </div>
                  <div className="text-xs text-muted-foreground flex items-center gap-1 mt-1">
                    <Clock size={12} aria-hidden />
                    {connected ? "Son Senkronizasyon: " + last_sync_text(configs, p.code) : "Entegrasyon Hazır Değil"}
                  </div>
                </div>
                <div className="flex gap-2">
                  {connected && (
                    <button
                      className="px-4 py-2 rounded-xl bg-secondary font-black text-xs flex items-center gap-2 disabled:opacity-60"
                      disabled={syncing === p.code}
                      onClick={() => void sync(p.code)}
                    >
                      <RefreshCw size={14} className={syncing === p.code ? "animate-spin" : ""} aria-hidden /> Senkronize Et
                    </button>
                  )}
                  <button className="px-4 py-2 rounded-xl bg-primary/10 text-primary font-black text-xs flex items-center gap-2" onClick={() => openDialog(p.code)}>
                    {connected ? <Settings2 size={14} aria-hidden /> : <Link2 size={14} aria-hidden />}
                    {connected ? "Düzenle" : "Bağlantı Kur"}
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      </section>

      <Modal open={dialogOpen} title={(dialogPlatform ?? "") + " Bağlantısı"} onClose={() => setDialogOpen(false)}>
        <form onSubmit={save} className="space-y-4">
          <p className="text-sm text-muted-foreground">API anahtarlarınızı güvenle girin.</p>
          <label className="block">
            <span className={labelClass}>API KEY (ÜYE NO / SATICI ID)</span>
            <input type="text" autoComplete="off" className={inputClass} placeholder="Platform tarafından verilen API anahtarı" value={apiKey} onChange={(e) => setApiKey(e.target.value)} />
          </label>
          <label className="block">
            <span className={labelClass}>API SECRET (ŞİFRE / ANAHTAR)</span>
            <input type="password" autoComplete="new-password" className={inputClass} placeholder="Platform tarafından verilen gizli anahtar" value={apiSecret} onChange={(e) => setApiSecret(e.target.value)} />
          </label>
          <p className="text-[11px] text-muted-foreground">* Verileriniz yerel veritabanında şifreli olarak saklanır ve sadece senkronizasyon sırasında ilgili platforma iletilir.</p>
          <div className="flex justify-end gap-3">
            <button type="button" className="px-5 py-3 rounded-xl bg-secondary font-black text-sm" onClick={() => setDialogOpen(false)}>
              İPTAL
            </button>
            <button type="submit" className="px-5 py-3 rounded-xl bg-primary text-white font-black text-sm">
              BAĞLANTIYI KAYDET
            </button>
          </div>
        </form>
      </Modal>
    </div>
  );
}
