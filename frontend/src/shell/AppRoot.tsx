import { useCallback, useEffect, useState } from "react";
import { APP_VERSION } from "../common/version";
import { error_text } from "./error_text";
import { listen_event } from "./ipc";
import LoginScreen from "./LoginScreen";
import MainLayout, { WIDE_WIDTH } from "./MainLayout";
import { start_module } from "./module_registry";
import { useSessionStore } from "./session_store";
import { useSettingsStore } from "./settings_store";
import SetupWizard from "./SetupWizard";
import SplashScreen from "./SplashScreen";
import StartupErrorPage from "./StartupErrorPage";
import { handle_oauth_callback, type OAuthCallback, read_startup_settings, run_update_step } from "./startup";
import { useThemeStore } from "./theme_store";

export const SPLASH_MS = 3000;

export type Gate = "splash" | "error" | "wizard" | "login" | "layout";

// The first rule that applies chooses the screen.
export function choose_gate(s: {
  showSplash: boolean;
  isStarting: boolean;
  startupError: string | null;
  isFirstRun: boolean;
  isAuthenticated: boolean;
}): Gate {
  if (s.showSplash || s.isStarting) return "splash";
  if (s.startupError !== null) return "error";
  if (s.isFirstRun) return "wizard";
  if (!s.isAuthenticated) return "login";
  return "layout";
}

export default function AppRoot() {
  const [showSplash, setShowSplash] = useState(true);
  const [isStarting, setIsStarting] = useState(true);
  const [isFirstRun, setIsFirstRun] = useState(false);
  const [startupError, setStartupError] = useState<string | null>(null);
  const [activeTab, setActiveTab] = useState("dashboard");
  const [isSidebarOpen, setSidebarOpen] = useState(() => window.innerWidth >= WIDE_WIDTH);
  const isAuthenticated = useSessionStore((s) => s.isAuthenticated);
  const theme = useThemeStore((s) => s.theme);
  const accentColor = useThemeStore((s) => s.accentColor);

  useEffect(() => {
    let mounted = true;
    const isMounted = () => mounted;

    void (async () => {
      console.log(`Tarnik v${APP_VERSION} başlatılıyor...`);
      await run_update_step(isMounted);
      if (!mounted) return;
      try {
        const { isFirstRun } = await read_startup_settings();
        if (!mounted) return;
        setIsFirstRun(isFirstRun);
        setIsStarting(false);
      } catch (error) {
        if (!mounted) return;
        setStartupError(error_text(error));
        setIsStarting(false);
      }
    })();

    const timer = window.setTimeout(() => {
      if (mounted) setShowSplash(false);
    }, SPLASH_MS);

    let unlisten: (() => Promise<void>) | null = null;
    listen_event<OAuthCallback>("oauth://callback", (e) => void handle_oauth_callback(e)).then(
      (fn) => {
        if (mounted) unlisten = fn;
        else void fn();
      },
      (error: unknown) => console.warn("oauth://callback dinlenemedi:", error),
    );

    const onResize = () => setSidebarOpen(window.innerWidth >= WIDE_WIDTH);
    window.addEventListener("resize", onResize);

    return () => {
      mounted = false;
      window.clearTimeout(timer);
      window.removeEventListener("resize", onResize);
      if (unlisten) void unlisten();
    };
  }, []);

  useEffect(() => {
    const root = document.documentElement;
    root.classList.toggle("dark", theme === "dark");
    root.style.setProperty("--color-primary", accentColor);
  }, [theme, accentColor]);

  // The store still holds the record read before the wizard; a later save from it would undo
  // the first run and drop the recovery key.
  const onWizardComplete = useCallback(() => {
    setIsFirstRun(false);
    void useSettingsStore.getState().fetchSettings();
  }, []);

  const gate = choose_gate({ showSplash, isStarting, startupError, isFirstRun, isAuthenticated });
  const signedIn = gate === "layout";

  // Whoever signs in, or is found signed in, first meets what a feature left unfinished, whatever
  // modules the sidebar lists.
  useEffect(() => {
    if (!signedIn) return;
    let live = true;
    void start_module().then((id) => {
      if (live && id) setActiveTab(id);
    });
    return () => {
      live = false;
    };
  }, [signedIn]);

  switch (gate) {
    case "splash":
      return <SplashScreen starting={isStarting} />;
    case "error":
      return <StartupErrorPage error={startupError ?? ""} />;
    case "wizard":
      return <SetupWizard onComplete={onWizardComplete} />;
    case "login":
      return <LoginScreen />;
    case "layout":
      return (
        <MainLayout
          activeTab={activeTab}
          setActiveTab={setActiveTab}
          isSidebarOpen={isSidebarOpen}
          setSidebarOpen={setSidebarOpen}
        />
      );
  }
}
