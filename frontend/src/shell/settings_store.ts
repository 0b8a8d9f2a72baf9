import { create } from "zustand";
import { invoke_command } from "./ipc";

// The settings record as get_app_settings answers it; the shell reads a few fields and keeps the
// rest whole.
export interface BackupConfig {
  target: string;
  cloud_token: string | null;
  cloud_refresh_token: string | null;
  is_active: boolean;
  [key: string]: unknown;
}

export interface AppSettings {
  is_first_run: boolean;
  recovery_token?: string | null;
  vat_included: boolean;
  default_vat_rate: number;
  enabled_modules?: string[];
  gdrive_refresh_token?: string | null;
  backup_configs?: BackupConfig[];
  [key: string]: unknown;
}

export interface SettingsState {
  settings: AppSettings | null;
  isLoading: boolean;
  fetchSettings: () => Promise<void>;
  updateSettings: (settings: AppSettings) => void;
}

// In memory only: the last record the page read.
export const useSettingsStore = create<SettingsState>()((set) => ({
  settings: null,
  isLoading: true,
  fetchSettings: async () => {
    set({ isLoading: true });
    try {
      const settings = await invoke_command<AppSettings>("get_app_settings");
      set({ settings, isLoading: false });
    } catch (error) {
      console.error("Failed to fetch settings:", error);
      set({ isLoading: false });
    }
  },
  updateSettings: (settings) => set({ settings }),
}));
