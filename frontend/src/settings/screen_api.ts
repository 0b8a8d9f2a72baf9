import { createContext, useContext } from "react";
import { invoke_command } from "../shell/ipc";
import { carry_over, type SettingsObject } from "./settings_object";

// What every tab gets from the screen: the one working copy and the ways to store it.
export interface SettingsScreenApi {
  obj: SettingsObject;
  set: (key: string, value: unknown) => void;
  update: (change: (current: SettingsObject) => SettingsObject) => void;
  // Stores the whole working copy and shows the screen's success or error dialog.
  save_settings: (title?: string) => Promise<void>;
  // Makes `next` the working copy and stores it; rejects with the failure, shows nothing.
  store: (next: SettingsObject) => Promise<void>;
  // Takes a freshly read record as the working copy, dropping unsaved edits.
  replace: (record: SettingsObject) => void;
  // False until a record was loaded: the defaults must never replace the stored record.
  canSave: boolean;
  ports: string[];
  printers: string[];
  refreshPorts: () => Promise<void>;
}

export const SettingsContext = createContext<SettingsScreenApi | null>(null);

export function useSettingsScreen(): SettingsScreenApi {
  const api = useContext(SettingsContext);
  if (!api) throw new Error("useSettingsScreen outside SettingsScreen");
  return api;
}

// One save of the whole copy: a fresh read first, so the keys that other parts store in the
// background are carried over, then save_app_settings. Answers what was sent. When the stored
// record cannot be read there is nothing to carry over: the copy itself replaces it.
export async function save_with_carry_over(working: SettingsObject, baseline: SettingsObject): Promise<SettingsObject> {
  let settings = working;
  try {
    settings = carry_over(working, baseline, await invoke_command<SettingsObject>("get_app_settings"));
  } catch (error) {
    console.warn("Kayıtlı ayarlar okunamadı; ekrandaki kayıt yazılıyor:", error);
  }
  await invoke_command("save_app_settings", { settings });
  return settings;
}
