import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import AppRoot from "./AppRoot";
import { useSettingsStore } from "./settings_store";
import { DEFAULT_SETTINGS, install_page, reset_stores } from "./test_page";
import { wait_until } from "../test_wait";

// On the real clock: the wizard's slide-to-form change waits for an animation to end.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => {
  reset_stores();
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the first run", () => {
  // The store kept the record read before the wizard, so a later save from it undid the first run.
  it("refreshes the settings store when the wizard completes, then shows the sign-in screen", async () => {
    let stored: Record<string, unknown> = { ...DEFAULT_SETTINGS, is_first_run: true };
    install_page({
      "plugin:updater|check": () => null,
      get_app_settings: () => stored,
      save_reset_token_to_file: () => "/home/kasa/Documents/Tarnik_Kurtarma_Anahtari.txt",
      save_user: () => "admin",
      save_app_settings: (a) => void (stored = a.settings as Record<string, unknown>),
    });
    render(<AppRoot />);
    await screen.findByText("Tarnik'ye Hoş Geldiniz", undefined, { timeout: 8000 });
    fireEvent.click(screen.getByRole("button", { name: /Devam Et/ }));
    fireEvent.click(screen.getByRole("button", { name: /Devam Et/ }));
    fireEvent.click(screen.getByRole("button", { name: /Kuruluma Başla/ }));
    fireEvent.change(await screen.findByLabelText("Admin Şifresi", undefined, { timeout: 5000 }), { target: { value: "gizli1" } });
    const key = screen.getByTestId("recovery-key").textContent;
    fireEvent.click(screen.getByRole("button", { name: "Sistemi Başlat" }));
    await screen.findByText("Tekrar Hoş Geldiniz");
    await wait_until(() => expect(useSettingsStore.getState().settings).toMatchObject({ is_first_run: false, recovery_token: key }));
  });

});
