import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import Swal from "sweetalert2";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import AppRoot, { choose_gate } from "./AppRoot";
import { register_vat_settings_handler } from "./module_registry";
import { useSessionStore } from "./session_store";
import { useSettingsStore } from "./settings_store";
import { DEFAULT_SETTINGS, type Handler, install_page, reset_stores } from "./test_page";

// The first render loads the dialog and animation libraries, which is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const ADMIN = { id: "admin", branch_id: "main", role_id: "root", username: "admin", full_name: "Sistem Yöneticisi", is_active: true };

function page(extra: Record<string, Handler> = {}, settings: Record<string, unknown> = {}) {
  return install_page({
    "plugin:updater|check": () => null,
    get_app_settings: () => ({ ...DEFAULT_SETTINGS, ...settings }),
    ...extra,
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  reset_stores();
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  Swal.close();
  register_vat_settings_handler(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the gates", () => {
  const base = { showSplash: false, isStarting: false, startupError: null, isFirstRun: false, isAuthenticated: false };
  it.each([
    ["the splash while the timer runs", { ...base, showSplash: true, startupError: "x", isFirstRun: true, isAuthenticated: true }, "splash"],
    ["the splash while the sequence runs", { ...base, isStarting: true, startupError: "x", isFirstRun: true }, "splash"],
    ["the error page before the wizard", { ...base, startupError: "x", isFirstRun: true, isAuthenticated: true }, "error"],
    ["the wizard before a stored session", { ...base, isFirstRun: true, isAuthenticated: true }, "wizard"],
    ["the sign-in screen when nobody is signed in", base, "login"],
    ["the main layout for a signed-in user", { ...base, isAuthenticated: true }, "layout"],
  ])("choose %s", (_name, state, gate) => {
    expect(choose_gate(state)).toBe(gate);
  });
});

describe("start-up", () => {
  it("holds the splash for 3000 ms after a quick sequence, then shows the sign-in screen", async () => {
    const p = page();
    render(<AppRoot />);
    await advance(400);
    expect(p.names()).toEqual(["plugin:updater|check", "get_app_settings", "get_app_settings"]);
    expect(screen.getByTestId("splash")).toBeTruthy();
    await advance(2599);
    expect(screen.queryByTestId("splash")).not.toBeNull();
    await advance(1);
    expect(screen.queryByTestId("splash")).toBeNull();
    expect(screen.getByText("Tekrar Hoş Geldiniz")).toBeTruthy();
    expect(console.log).toHaveBeenCalledWith("Tarnik v1.5.9 başlatılıyor...");
  });

  it("holds the splash for a slow update check, and reads the settings only after it", async () => {
    const p = page({ "plugin:updater|check": () => new Promise((r) => setTimeout(() => r(null), 7000)) });
    render(<AppRoot />);
    await advance(6000);
    expect(p.names()).toEqual(["plugin:updater|check"]);
    expect(screen.getByTestId("splash")).toBeTruthy();
    await advance(1000);
    expect(screen.queryByTestId("splash")).toBeNull();
  });

  it("shows the wizard first when the settings say first run, even with a stored session", async () => {
    useSessionStore.setState({ user: ADMIN, isAuthenticated: true });
    page({}, { is_first_run: true });
    render(<AppRoot />);
    await advance(3000);
    expect(screen.getByText("Tarnik'ye Hoş Geldiniz")).toBeTruthy();
  });

  it("goes straight to the main layout for a kept session", async () => {
    useSessionStore.setState({ user: ADMIN, isAuthenticated: true });
    page();
    render(<AppRoot />);
    await advance(3000);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Genel Bakış");
  });

  it("shows the rejection on the error page once the splash time is over", async () => {
    page({
      get_app_settings: () => {
        throw "poisoned lock: another task failed inside";
      },
    });
    render(<AppRoot />);
    await advance(100);
    expect(screen.getByTestId("splash")).toBeTruthy();
    await advance(2900);
    expect(screen.getByText("Uygulama Başlatılamadı")).toBeTruthy();
    expect(screen.getByTestId("startup-error").textContent).toBe("poisoned lock: another task failed inside");
    expect(screen.getByRole("button", { name: "Tekrar Dene" })).toBeTruthy();
  });

  it("hands the VAT mode and rate to the basket before the splash ends", async () => {
    const vat = vi.fn();
    register_vat_settings_handler(vat);
    page({}, { vat_included: false, default_vat_rate: 10 });
    render(<AppRoot />);
    await advance(500);
    expect(vat).toHaveBeenCalledWith(false, 10);
    expect(screen.getByTestId("splash")).toBeTruthy();
  });
});

describe("the sidebar width rule", () => {
  it("every resize re-applies the width rule, undoing a toggle", async () => {
    Object.defineProperty(window, "innerWidth", { configurable: true, value: 1400 });
    useSessionStore.setState({ user: ADMIN, isAuthenticated: true });
    page();
    render(<AppRoot />);
    await advance(3000);
    expect(screen.getByText("v1.5.9")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Menü" }));
    expect(screen.queryByText("v1.5.9")).toBeNull();
    Object.defineProperty(window, "innerWidth", { configurable: true, value: 1401 });
    act(() => void window.dispatchEvent(new Event("resize")));
    expect(screen.getByText("v1.5.9")).toBeTruthy();
  });

  it("puts the theme and accent on the root element", async () => {
    const { useThemeStore } = await import("./theme_store");
    page();
    render(<AppRoot />);
    act(() => useThemeStore.getState().setTheme("dark"));
    act(() => useThemeStore.getState().setAccentColor("#10b981"));
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    expect(document.documentElement.style.getPropertyValue("--color-primary")).toBe("#10b981");
    act(() => useThemeStore.getState().setTheme("light"));
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });
});

describe("the update step", () => {
  const offered = { rid: 7, version: "1.6.0", currentVersion: "1.5.9", date: null, body: "notlar" };

  it("asks, and on consent installs through a channel and restarts", async () => {
    const p = page({
      "plugin:updater|check": () => offered,
      "plugin:updater|download_and_install": () => null,
      "plugin:process|restart": () => new Promise(() => {}),
    });
    render(<AppRoot />);
    await advance(10);
    expect(Swal.getTitle()!.textContent).toBe("Yeni Güncelleme Mevcut!");
    expect(Swal.getHtmlContainer()!.textContent).toBe("v1.6.0 sürümü indirilebilir. Şimdi güncellemek ister misiniz?");
    expect(Swal.getConfirmButton()!.textContent).toBe("Güncelle ve Yeniden Başlat");
    Swal.clickConfirm();
    await advance(10);
    expect(p.names()).toEqual(["plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart"]);
    const install = p.calls.find((c) => c.cmd === "plugin:updater|download_and_install")!;
    expect(JSON.parse(JSON.stringify(install.args))).toEqual({ onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/), rid: 7 });
    await advance(5000);
    expect(screen.getByTestId("splash")).toBeTruthy();
  });

  it("goes on without downloading when the user cancels", async () => {
    const p = page({ "plugin:updater|check": () => offered });
    render(<AppRoot />);
    await advance(10);
    Swal.clickCancel();
    await advance(3000);
    expect(p.names()).toEqual(["plugin:updater|check", "get_app_settings", "get_app_settings"]);
    expect(screen.getByText("Tekrar Hoş Geldiniz")).toBeTruthy();
  });

  it.each([
    ["the check", { "plugin:updater|check": () => Promise.reject("bağlantı zaman aşımı") }],
    [
      "the download",
      { "plugin:updater|check": () => offered, "plugin:updater|download_and_install": () => Promise.reject("imza doğrulanamadı") },
    ],
  ])("warns and goes on when %s fails", async (_name, handlers) => {
    page(handlers);
    render(<AppRoot />);
    await advance(10);
    Swal.clickConfirm(); // a no-op when nothing was offered
    await advance(3000);
    expect(console.warn).toHaveBeenCalled();
    expect(screen.getByText("Tekrar Hoş Geldiniz")).toBeTruthy();
  });
});

describe("the cloud sign-in hand-off", () => {
  const jobs = [
    { target: "LOCAL", cloud_token: null, cloud_refresh_token: null, is_active: true },
    { target: "GDRIVE", cloud_token: null, cloud_refresh_token: "eski", is_active: false },
    { target: "GDRIVE", cloud_token: "öteki", cloud_refresh_token: "öteki-r", is_active: false },
  ];

  async function signIn(tokens: unknown, payload = { code: "kod-123", state: "GDRIVE" }, extra: Record<string, Handler> = {}) {
    const saved: unknown[] = [];
    const p = page(
      {
        exchange_code_for_token: () => tokens,
        save_app_settings: (a) => void saved.push(a.settings),
        ...extra,
      },
      { backup_configs: jobs, gdrive_refresh_token: "önceki" },
    );
    render(<AppRoot />);
    await advance(3000);
    p.emit("oauth://callback", payload);
    await advance(10);
    return { p, saved };
  }

  it("puts the tokens into the first job of the provider only, and reports success", async () => {
    const { p, saved } = await signIn({ access_token: "erişim", refresh_token: "yenile" });
    expect(p.calls.find((c) => c.cmd === "exchange_code_for_token")!.args).toEqual({ provider: "GDRIVE", code: "kod-123" });
    const s = saved[0] as typeof DEFAULT_SETTINGS & { backup_configs: typeof jobs };
    expect(s.gdrive_refresh_token).toBe("yenile");
    expect(s.backup_configs).toEqual([
      jobs[0],
      { target: "GDRIVE", cloud_token: "erişim", cloud_refresh_token: "yenile", is_active: true },
      jobs[2],
    ]);
    expect(s.company_name).toBe("Dükkan");
    expect(p.names().slice(-2)).toEqual(["save_app_settings", "get_app_settings"]);
    expect(Swal.getTitle()!.textContent).toBe("Bağlantı Başarılı");
    expect(Swal.getHtmlContainer()!.textContent).toBe("GDRIVE hesabı başarıyla bağlandı.");
    expect(console.log).toHaveBeenCalledWith("OAuth Callback Event Captured:", "GDRIVE");
    expect(JSON.stringify(vi.mocked(console.log).mock.calls)).not.toContain("kod-123");
  });

  it("without a refresh token keeps gdrive_refresh_token and clears the job's", async () => {
    const { saved } = await signIn({ access_token: "erişim", refresh_token: null });
    const s = saved[0] as { gdrive_refresh_token: string; backup_configs: typeof jobs };
    expect(s.gdrive_refresh_token).toBe("önceki");
    expect(s.backup_configs[1]).toEqual({ target: "GDRIVE", cloud_token: "erişim", cloud_refresh_token: null, is_active: true });
  });

  it("shows the exchange's rejection and saves nothing", async () => {
    const { saved } = await signIn(null, { code: "c", state: "FTP" }, {
      exchange_code_for_token: () => Promise.reject("Bilinmeyen sağlayıcı"),
    });
    expect(saved).toEqual([]);
    expect(Swal.getTitle()!.textContent).toBe("Bağlantı Hatası");
    expect(Swal.getHtmlContainer()!.textContent).toBe("Bilinmeyen sağlayıcı");
  });

  it("saves nothing while the settings store holds no record", async () => {
    const { p, saved } = await signIn({ access_token: "a", refresh_token: null }, { code: "c", state: "GDRIVE" });
    Swal.close();
    saved.length = 0;
    useSettingsStore.setState({ settings: null });
    p.emit("oauth://callback", { code: "c2", state: "GDRIVE" });
    await advance(10);
    expect(saved).toEqual([]);
    expect(Swal.getTitle()!.textContent).toBe("Bağlantı Hatası");
  });

  it("unsubscribes from the event when the root goes away", async () => {
    const p = page();
    const { unmount } = render(<AppRoot />);
    await advance(10);
    unmount();
    await advance(10);
    expect(p.calls.map((c) => c.cmd)).toContain("plugin:event|unlisten");
  });
});
