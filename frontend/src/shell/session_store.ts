import { create } from "zustand";
import { persist } from "zustand/middleware";
import { error_text } from "./error_text";
import { invoke_command } from "./ipc";

export interface User {
  id: string;
  branch_id: string;
  role_id: string;
  username: string;
  full_name: string;
  is_active: boolean;
}

export interface SessionState {
  user: User | null;
  branch: null;
  isAuthenticated: boolean;
  isLoading: boolean;
  error: string | null;
  login: (username: string, password: string) => Promise<boolean>;
  logout: () => void;
}

export const useSessionStore = create<SessionState>()(
  persist(
    (set) => ({
      user: null,
      branch: null,
      isAuthenticated: false,
      isLoading: false,
      error: null,
      login: async (username, password) => {
        set({ isLoading: true, error: null });
        try {
          const user = await invoke_command<User | null>("login", { username, password });
          if (user) {
            set({ user, isAuthenticated: true, isLoading: false });
            return true;
          }
          set({ error: "Kullanıcı adı veya şifre hatalı", isLoading: false });
          return false;
        } catch (error) {
          set({ error: error_text(error), isLoading: false });
          return false;
        }
      },
      logout: () => set({ user: null, isAuthenticated: false }),
    }),
    {
      name: "auth-storage",
      partialize: (s) => ({
        user: s.user,
        branch: s.branch,
        isAuthenticated: s.isAuthenticated,
        isLoading: s.isLoading,
        error: s.error,
      }),
      // A record written while a sign-in was pending must not leave the button disabled.
      merge: (persisted, current) => ({ ...current, ...(persisted as object), isLoading: false }),
    },
  ),
);
