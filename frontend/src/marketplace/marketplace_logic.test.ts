import { describe, expect, it } from "vitest";
import { PLATFORMS, active_count, config_to_save, last_sync_text, platform_status, with_check_credentials, type MarketplaceConfig } from "./marketplace_logic";

const row = (over: Partial<MarketplaceConfig>): MarketplaceConfig => ({ id: "R1", platform: "TRENDYOL", api_key: "123", api_secret: "s", is_active: true, last_sync: null, ...over });

describe("the platform cards", () => {
  it("lists Trendyol, Hepsiburada and Amazon in this order", () => {
    expect(PLATFORMS.map((p) => [p.code, p.name, p.letter])).toEqual([
      ["TRENDYOL", "Trendyol", "T"],
      ["HEPSIBURADA", "Hepsiburada", "H"],
      ["AMAZON", "Amazon", "A"],
    ]);
  });

  it("derives each platform's status and last check from its own row only", () => {
    const configs = [
      row({}),
      row({ id: "R2", platform: "HEPSIBURADA", is_active: false, last_sync: "2025-03-14T07:30:00Z" }),
      row({ id: "R3", platform: "N11" }),
    ];
    expect(PLATFORMS.map((p) => platform_status(configs, p.code))).toEqual(["online", "offline", "not_connected"]);
    expect(PLATFORMS.map((p) => last_sync_text(configs, p.code))).toEqual(["Bağlı Değil", "2025-03-14T07:30:00Z", "Bağlı Değil"]);
    expect(platform_status(configs, "trendyol")).toBe("not_connected");
    // The N11 row is loaded but counted nowhere.
    expect(active_count(configs)).toBe(1);
    expect(active_count([])).toBe(0);
  });
});

describe("the credentials dialog", () => {
  it("saves a new platform with an empty id, active and never checked", () => {
    expect(config_to_save([], "AMAZON", "", "")).toEqual({ id: "", platform: "AMAZON", api_key: "", api_secret: null, is_active: true, last_sync: null });
  });

  it("saves a known platform under its row's id and sends an empty secret as null", () => {
    const configs = [row({ is_active: false, last_sync: "x" })];
    expect(config_to_save(configs, "TRENDYOL", "999", "")).toEqual({ id: "R1", platform: "TRENDYOL", api_key: "999", api_secret: null, is_active: true, last_sync: null });
  });

  it.each([
    ["TRENDYOL", { marketplace_trendyol_api: "123", marketplace_trendyol_secret: "s" }],
    ["HEPSIBURADA", { marketplace_hepsiburada_api: "123", marketplace_hepsiburada_secret: "s" }],
  ])("copies the credentials of %s into the settings keys of the order check", (platform, keys) => {
    const settings = { company_name: "Dükkan", marketplace_n11_api: "n" };
    expect(with_check_credentials(settings, row({ platform }))).toEqual({ ...settings, ...keys });
  });

  it("clears the check's keys for an empty key or secret, and leaves the settings alone for Amazon", () => {
    const settings = { marketplace_trendyol_api: "old", marketplace_trendyol_secret: "old" };
    expect(with_check_credentials(settings, row({ api_key: "", api_secret: null }))).toEqual({ marketplace_trendyol_api: null, marketplace_trendyol_secret: null });
    expect(with_check_credentials(settings, row({ platform: "AMAZON" }))).toBeNull();
  });
});
