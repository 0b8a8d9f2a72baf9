import { create } from "zustand";
import type { AppSettings } from "../common/app_settings";
import { invoke_command } from "./ipc";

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
