// The marketplace page's view of the stored credentials rows.

export interface MarketplaceConfig {
  id: string;
  platform: string;
  api_key: string;
  api_secret: string | null;
  is_active: boolean;
  last_sync: string | null;
}

export type PlatformCode = "TRENDYOL" | "HEPSIBURADA" | "AMAZON";
export type PlatformStatus = "online" | "offline" | "not_connected";

export const PLATFORMS: ReadonlyArray<{ code: PlatformCode; name: string; letter: string }> = [
  { code: "TRENDYOL", name: "Trendyol", letter: "T" },
  { code: "HEPSIBURADA", name: "Hepsiburada", letter: "H" },
  { code: "AMAZON", name: "Amazon", letter: "A" },
];

export function config_of(configs: readonly MarketplaceConfig[], code: string): MarketplaceConfig | undefined {
  return configs.find((c) => c.platform === code);
}

export function platform_status(configs: readonly MarketplaceConfig[], code: string): PlatformStatus {
  const row = config_of(configs, code);
  if (!row) return "not_connected";
  return row.is_active ? "online" : "offline";
}

export function last_sync_text(configs: readonly MarketplaceConfig[], code: string): string {
  return config_of(configs, code)?.last_sync ?? "Bağlı Değil";
}

export const STATUS_BADGE: Record<PlatformStatus, string> = {
  online: "AKTİF",
  offline: "PASİF",
  not_connected: "BAĞLI DEĞİL",
};

// Rows of other platforms are loaded but counted nowhere.
export function active_count(configs: readonly MarketplaceConfig[]): number {
  return PLATFORMS.filter((p) => platform_status(configs, p.code) === "online").length;
}

// What the dialog saves: the platform's existing row keeps its id; an empty secret is no secret.
export function config_to_save(configs: readonly MarketplaceConfig[], code: string, apiKey: string, apiSecret: string): MarketplaceConfig {
  return {
    id: config_of(configs, code)?.id ?? "",
    platform: code,
    api_key: apiKey,
    api_secret: apiSecret === "" ? null : apiSecret,
    is_active: true,
    last_sync: null,
  };
}

// The order check reads its credentials from these settings keys, not from the rows; the page
// copies what it saves there so that a check uses the credentials the user just entered.
export const SETTINGS_KEYS: Partial<Record<string, { api: string; secret: string }>> = {
  TRENDYOL: { api: "marketplace_trendyol_api", secret: "marketplace_trendyol_secret" },
  HEPSIBURADA: { api: "marketplace_hepsiburada_api", secret: "marketplace_hepsiburada_secret" },
};

export function with_check_credentials<T extends object>(settings: T, config: MarketplaceConfig): T | null {
  const keys = SETTINGS_KEYS[config.platform];
  if (!keys) return null;
  return { ...settings, [keys.api]: config.api_key === "" ? null : config.api_key, [keys.secret]: config.api_secret };
}
