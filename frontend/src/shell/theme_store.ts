import { create } from "zustand";
import { persist } from "zustand/middleware";

// The user's light/dark choice and accent colour; kept in local storage, and nowhere else.
export interface ThemeState {
  theme: string;
  accentColor: string;
  toggleTheme: () => void;
  setTheme: (theme: string) => void;
  setAccentColor: (color: string) => void;
}

export const ACCENT_COLORS: readonly { name: string; value: string }[] = [
  { name: "Okyanus", value: "#3b82f6" },
  { name: "Safir", value: "#0ea5e9" },
  { name: "Zümrüt", value: "#10b981" },
  { name: "Kehribar", value: "#f59e0b" },
  { name: "Lavanta", value: "#6366f1" },
];

export const useThemeStore = create<ThemeState>()(
  persist(
    (set, get) => ({
      theme: "light",
      accentColor: "#3b82f6",
      toggleTheme: () => set({ theme: get().theme === "light" ? "dark" : "light" }),
      setTheme: (theme) => set({ theme }),
      setAccentColor: (accentColor) => set({ accentColor }),
    }),
    {
      name: "tarnik-theme-storage",
      partialize: (s) => ({ theme: s.theme, accentColor: s.accentColor }),
    },
  ),
);
