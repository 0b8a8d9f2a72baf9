import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSettingsStore } from "./settings_store";
import { DEFAULT_SETTINGS, install_page, reset_stores } from "./test_page";

const store = () => useSettingsStore.getState();

beforeEach(reset_stores);
afterEach(() => vi.restoreAllMocks());

describe("SettingsStore", () => {
  it("starts with no record and loading, and fills both in one change", async () => {
    install_page({ get_app_settings: () => DEFAULT_SETTINGS });
    expect([store().settings, store().isLoading]).toEqual([null, true]);
    const seen: unknown[] = [];
    const unsubscribe = useSettingsStore.subscribe((s) => seen.push([s.settings !== null, s.isLoading]));
    await store().fetchSettings();
    unsubscribe();
    expect(seen).toEqual([
      [false, true],
      [true, false],
    ]);
    expect(store().settings).toEqual(DEFAULT_SETTINGS);
  });

  it("keeps the earlier record on a rejection, logs one line and resolves", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    useSettingsStore.setState({ settings: { ...DEFAULT_SETTINGS }, isLoading: false });
    install_page({
      get_app_settings: () => {
        throw "no such table: settings";
      },
    });
    await expect(store().fetchSettings()).resolves.toBeUndefined();
    expect(store().settings).toEqual(DEFAULT_SETTINGS);
    expect(store().isLoading).toBe(false);
    expect(error.mock.calls).toEqual([["Failed to fetch settings:", "no such table: settings"]]);
  });

  it("overlapping reads end loading at the first and keep the answer that ended last", async () => {
    const pending: ((v: unknown) => void)[] = [];
    install_page({ get_app_settings: () => new Promise((r) => pending.push(r)) });
    const first = store().fetchSettings();
    const second = store().fetchSettings();
    pending[1]({ ...DEFAULT_SETTINGS, company_name: "ikinci" });
    await second;
    expect(store().isLoading).toBe(false);
    pending[0]({ ...DEFAULT_SETTINGS, company_name: "birinci" });
    await first;
    expect(store().settings?.company_name).toBe("birinci");
  });

  it("updateSettings replaces the record", () => {
    store().updateSettings({ ...DEFAULT_SETTINGS, company_name: "yeni" });
    expect(store().settings?.company_name).toBe("yeni");
  });
});
