import type { CommandArgs } from "./ipc";
import { useSessionStore } from "./session_store";
import { useSettingsStore } from "./settings_store";
import { useThemeStore } from "./theme_store";

export type Handler = (args: CommandArgs) => unknown;

export interface FakePage {
  calls: { cmd: string; args: CommandArgs }[];
  names: () => string[];
  emit: (event: string, payload: unknown) => void;
}

// A page interface object whose commands answer from a table; a handler that throws rejects
// the call with the thrown value, and a command missing from the table rejects as the shell does.
export function install_page(handlers: Record<string, Handler>): FakePage {
  const calls: FakePage["calls"] = [];
  const callbacks = new Map<number, (data: never) => void>();
  const listeners = new Map<string, number>();
  let next = 1;
  window.__tarnik_ipc = {
    async invoke(cmd: string, args: CommandArgs) {
      calls.push({ cmd, args });
      if (cmd === "plugin:event|listen") {
        listeners.set(String(args.event), Number(args.handler));
        return next++;
      }
      if (cmd === "plugin:event|unlisten") return null;
      const h = handlers[cmd];
      if (!h) throw `Command ${cmd} not found`;
      return h(args);
    },
    registerCallback(fn: (data: never) => void) {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id: number) => void callbacks.delete(id),
    unregisterListener: () => {},
  };
  Object.assign(window.__tarnik_ipc, {
    Channel: class {
      id = next++;
      toJSON() {
        return "__CHANNEL__:" + this.id;
      }
    },
  });
  return {
    calls,
    names: () => calls.map((c) => c.cmd).filter((c) => !c.startsWith("plugin:event|")),
    emit(event, payload) {
      const id = listeners.get(event);
      const fn = id === undefined ? undefined : callbacks.get(id);
      if (fn) fn({ event, id: 1, payload } as never);
    },
  };
}

// Every store back to its first state, and nothing stored.
export function reset_stores(): void {
  localStorage.clear();
  useThemeStore.setState(useThemeStore.getInitialState(), true);
  useSessionStore.setState(useSessionStore.getInitialState(), true);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  localStorage.clear();
}

export const DEFAULT_SETTINGS = {
  is_first_run: false,
  recovery_token: null,
  vat_included: true,
  default_vat_rate: 20,
  enabled_modules: ["pos", "stock", "crm", "service", "marketplace", "ai", "organization", "reports"],
  gdrive_refresh_token: null,
  backup_configs: [],
  company_name: "Dükkan",
};

// jsdom has no media queries; the dialog library and the animations ask for reduced motion.
window.matchMedia ??= ((query: string) =>
  ({ matches: false, media: query, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} }) as unknown as MediaQueryList);
