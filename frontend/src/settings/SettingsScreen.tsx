import { AlertTriangle, Settings } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { merge_classes as cn } from "../shell/merge_classes";
import type { SettingsScreenProps } from "../shell/module_registry";
import { useSettingsStore } from "../shell/settings_store";
import { SettingsContext, save_with_carry_over, type SettingsScreenApi } from "./screen_api";
import { carry_over, merge_loaded, screen_defaults, type SettingsObject } from "./settings_object";
import { SETTINGS_TABS, tab_or_default } from "./tabs";

type LoadState = { kind: "loading" } | { kind: "loaded" } | { kind: "failed"; error: string };

export default function SettingsScreen({ initialActiveTab = "company" }: Partial<SettingsScreenProps>) {
  const [activeTab, setActiveTab] = useState(() => tab_or_default(initialActiveTab));
  const [obj, setObj] = useState<SettingsObject>(screen_defaults);
  const [load, setLoad] = useState<LoadState>({ kind: "loading" });
  const [ports, setPorts] = useState<string[]>([]);
  const [printers, setPrinters] = useState<string[]>([]);
  // The working copy as handlers must see it between renders, and the record as it was last
  // loaded or stored: what the carry-over compares the user's edits with.
  const objRef = useRef(obj);
  const baseline = useRef<SettingsObject>({});
  const loaded = useRef(false);
  const started = useRef(false);

  const update = useCallback((change: (current: SettingsObject) => SettingsObject) => {
    objRef.current = change(objRef.current);
    setObj(objRef.current);
  }, []);

  const replace = useCallback(
    (record: SettingsObject) => {
      baseline.current = record;
      loaded.current = true;
      update(() => record);
      setLoad({ kind: "loaded" });
    },
    [update],
  );

  const refreshPorts = useCallback(async () => {
    try {
      const list = await invoke_command<string[] | null>("list_available_ports");
      setPorts(Array.isArray(list) ? list : []);
    } catch (error) {
      console.error("Portlar alınamadı:", error);
    }
  }, []);

  useEffect(() => {
    // Strict mode runs effects twice in development; the screen loads once.
    if (started.current) return;
    started.current = true;
    invoke_command<SettingsObject>("get_app_settings").then(
      (record) => {
        baseline.current = record;
        loaded.current = true;
        update((current) => merge_loaded(current, record));
        console.log("Settings loaded, shortcuts:", objRef.current.shortcuts);
        setLoad({ kind: "loaded" });
      },
      (error: unknown) => {
        console.error("Failed to load settings:", error);
        setLoad({ kind: "failed", error: error_text(error) });
      },
    );
    void refreshPorts();
    invoke_command<string[] | null>("fetch_system_printers").then(
      (list) => {
        const names = Array.isArray(list) ? list : [];
        console.log("Found printers:", names);
        setPrinters(names);
      },
      (error: unknown) => console.warn("Yazıcılar listelenemedi:", error),
    );
  }, [update, refreshPorts]);

  // A cloud sign-in stores its tokens through the shared store while the screen is open: take
  // them (and the scheduler's last-run times) into the copy where the user has not changed them.
  const shared = useSettingsStore((s) => s.settings);
  useEffect(() => {
    if (!shared || !loaded.current) return;
    const fresh = shared as SettingsObject;
    update((current) => carry_over(current, baseline.current, fresh));
    baseline.current = carry_over(baseline.current, baseline.current, fresh);
  }, [shared, update]);

  const store = useCallback(
    async (next: SettingsObject) => {
      if (!loaded.current) throw new Error(LOCKED_TEXT);
      update(() => next);
      const sent = await save_with_carry_over(next, baseline.current);
      update((current) => carry_over(current, baseline.current, sent));
      baseline.current = sent;
    },
    [update],
  );

  const save_settings = useCallback(
    async (title = "Ayarlar Kaydedildi") => {
      try {
        await store(objRef.current);
      } catch (error) {
        void show_error("Sistem Hatası", "Ayarlar kaydedilemedi. " + error_text(error));
        return;
      }
      await useSettingsStore.getState().fetchSettings();
      void show_success(title, "Yapılan değişiklikler başarıyla uygulandı.");
    },
    [store],
  );

  const set = useCallback((key: string, value: unknown) => update((current) => ({ ...current, [key]: value })), [update]);

  const api: SettingsScreenApi = useMemo(
    () => ({
      obj,
      set,
      update,
      save_settings,
      store,
      replace,
      canSave: load.kind === "loaded",
      ports,
      printers,
      refreshPorts,
    }),
    [obj, set, update, save_settings, store, replace, load.kind, ports, printers, refreshPorts],
  );

  const Body = SETTINGS_TABS.find((t) => t.id === activeTab)?.body;

  return (
    <SettingsContext.Provider value={api}>
      <div className="space-y-8 pb-12" data-testid="settings-screen" data-load={load.kind}>
        <header className="flex items-center gap-4">
          <div className="rounded-2xl bg-primary p-3 text-primary-foreground shadow-lg">
            <Settings className="h-7 w-7" />
          </div>
          <div>
            <h1 className="text-3xl font-black tracking-tight">Sistem Yapılandırması</h1>
            <p className="text-sm font-medium text-muted-foreground">Firma kimliği, donanım entegrasyonları ve gelişmiş ayarlar</p>
          </div>
        </header>
        <div className="flex flex-col gap-8 xl:flex-row">
          <aside className="w-full shrink-0 space-y-4 xl:w-72">
            <nav className="glass space-y-1 p-3" aria-label="Ayar sekmeleri">
              {SETTINGS_TABS.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  onClick={() => setActiveTab(t.id)}
                  aria-current={t.id === activeTab ? "page" : undefined}
                  className={cn(
                    "flex w-full items-center gap-3 rounded-xl px-4 py-3 text-left text-sm font-bold",
                    t.id === activeTab ? "bg-primary text-primary-foreground shadow-lg" : "text-muted-foreground hover:bg-secondary",
                  )}
                >
                  <t.icon className="h-5 w-5" />
                  {t.label}
                </button>
              ))}
            </nav>
            <div className="glass space-y-3 p-5">
              <p className="text-xs font-black uppercase tracking-wider text-muted-foreground">Sistem Durumu</p>
              <div className="flex items-center justify-between text-sm font-bold">
                <span>Veritabanı</span>
                <span className="rounded-lg bg-emerald-500/10 px-2 py-1 text-xs font-black text-emerald-600">AKTİF</span>
              </div>
            </div>
          </aside>
          <div className="min-w-0 flex-1 space-y-6">
            {load.kind === "failed" && (
              <div role="alert" className="flex items-start gap-3 rounded-2xl border border-red-500/30 bg-red-500/10 p-5 text-sm font-bold text-red-600">
                <AlertTriangle className="h-5 w-5 shrink-0" />
                <span>
                  {LOAD_FAILED_TEXT} {load.error}
                </span>
              </div>
            )}
            {Body && <Body />}
          </div>
        </div>
      </div>
    </SettingsContext.Provider>
  );
}

export const LOAD_FAILED_TEXT =
  "Ayarlar yüklenemedi; kayıtlı ayarların yerine varsayılanlar yazılmasın diye kaydetme kapatıldı. Ekranı yeniden açın.";
const LOCKED_TEXT = "Ayarlar henüz yüklenmedi; kaydetme kapalı.";
