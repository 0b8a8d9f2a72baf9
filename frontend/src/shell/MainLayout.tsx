import { LogOut, Menu } from "lucide-react";
import logo from "../assets/logo.png";
import { APP_VERSION } from "../common/version";
import { ask_confirm } from "./dialogs";
import { merge_classes } from "./merge_classes";
import { page_overlays } from "./module_registry";
import ModuleContent from "./ModuleContent";
import { title_of, visible_entries } from "./navigation";
import { useSessionStore } from "./session_store";
import { useSettingsStore } from "./settings_store";

export const WIDE_WIDTH = 1280;

export interface LayoutProps {
  activeTab: string;
  setActiveTab: (id: string) => void;
  isSidebarOpen: boolean;
  setSidebarOpen: (open: boolean) => void;
}

export default function MainLayout({ activeTab, setActiveTab, isSidebarOpen, setSidebarOpen }: LayoutProps) {
  const settings = useSettingsStore((s) => s.settings);
  const logout = useSessionStore((s) => s.logout);
  const entries = visible_entries(settings);

  const choose = (id: string) => {
    setActiveTab(id);
    if (window.innerWidth < WIDE_WIDTH) setSidebarOpen(false);
  };

  const confirmLogout = async () => {
    const r = await ask_confirm(
      "Çıkış Yap",
      "Oturumunuz sonlandırılacak. Devam etmek istiyor musunuz?",
      "Evet, Çıkış Yap",
    );
    if (r.isConfirmed) logout();
  };

  return (
    <div className="flex h-screen bg-background text-foreground overflow-hidden relative">
      {isSidebarOpen && (
        <div
          className="fixed inset-0 bg-black/60 z-40 xl:hidden backdrop-blur-sm"
          data-testid="sidebar-overlay"
          onClick={() => setSidebarOpen(false)}
        />
      )}
      <aside
        className={merge_classes(
          "glass z-50 flex flex-col pt-3 shrink-0 rounded-none border-r border-white/5 transition-all duration-300 ease-in-out h-full shadow-2xl",
          "fixed xl:relative",
          isSidebarOpen
            ? "w-72 translate-x-0 opacity-100 visible"
            : "w-0 -translate-x-full xl:translate-x-0 xl:w-20 xl:opacity-100 invisible xl:visible",
        )}
      >
        <div
          className={merge_classes(
            "px-5 mb-3 flex flex-col items-center justify-center gap-1 transition-all",
            !isSidebarOpen && "xl:px-0",
          )}
        >
          {/* The logo's lettering is partly white: a dark backdrop shows every letter in both themes. */}
          <img
            src={logo}
            alt="Logo"
            className={merge_classes("rounded-xl bg-slate-900 px-2 py-1 transition-all duration-500", isSidebarOpen ? "h-10" : "h-8")}
          />
          {isSidebarOpen && (
            <span className="text-[10px] font-black opacity-30 tracking-[0.3em] animate-in">v{APP_VERSION}</span>
          )}
        </div>
        <nav className="flex-1 min-h-0 px-3 space-y-0.5 overflow-y-auto">
          {entries.map((e) => {
            const active = e.id === activeTab;
            const Icon = e.icon;
            return (
              <button
                key={e.id}
                id={e.id}
                type="button"
                title={isSidebarOpen ? undefined : e.label}
                aria-label={e.label}
                aria-current={active ? "page" : undefined}
                onClick={() => choose(e.id)}
                className={merge_classes(
                  "w-full flex items-center gap-3 px-4 py-1.5 rounded-xl transition-all duration-200 group",
                  active ? "bg-primary text-white shadow-lg" : "hover:bg-secondary text-muted-foreground",
                )}
              >
                <Icon size={20} className={merge_classes("shrink-0", active ? "text-white" : "group-hover:text-primary")} />
                {isSidebarOpen && <span className="font-medium truncate">{e.label}</span>}
              </button>
            );
          })}
        </nav>
        <div className="shrink-0 px-3 py-2 border-t border-white/5">
          <button
            type="button"
            aria-label="Oturumu Kapat"
            onClick={() => void confirmLogout()}
            className="w-full flex items-center gap-3 px-4 py-2 rounded-xl text-red-500 hover:bg-red-500/10 transition-colors"
          >
            <LogOut size={20} />
            {isSidebarOpen && <span className="font-medium">Oturumu Kapat</span>}
          </button>
        </div>
      </aside>
      <div className="flex-1 flex flex-col overflow-hidden relative">
        <header className="h-12 flex items-center justify-between px-4 xl:px-8 bg-background/50 backdrop-blur-md border-b border-white/5">
          <div className="flex items-center gap-4">
            <button
              type="button"
              aria-label="Menü"
              onClick={() => setSidebarOpen(!isSidebarOpen)}
              className="p-1 hover:bg-secondary rounded-lg text-muted-foreground transition-colors"
            >
              <Menu size={18} />
            </button>
            <h1 className="text-sm font-black tracking-widest uppercase opacity-60">{title_of(activeTab)}</h1>
          </div>
          <div className="flex items-center gap-4">
            <div className="flex items-center gap-2 px-3 py-1 bg-secondary rounded-full border border-white/5">
              <span className="w-1.5 h-1.5 bg-emerald-500 rounded-full" />
              <span className="text-[10px] font-black uppercase tracking-wider opacity-60">AKTİF</span>
            </div>
          </div>
        </header>
        <main className="flex-1 overflow-y-auto custom-scrollbar p-2 xl:p-4">
          <ModuleContent activeTab={activeTab} setActiveTab={setActiveTab} />
        </main>
      </div>
      {page_overlays().map((Overlay, i) => (
        <Overlay key={i} />
      ))}
    </div>
  );
}
