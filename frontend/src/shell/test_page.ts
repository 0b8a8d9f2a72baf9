import type { AppSettings } from "../common/app_settings";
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

// The native side's built-in record, with the first run already done.
export const DEFAULT_SETTINGS: AppSettings = {
  company_name: "Dükkan",
  company_logo: null,
  tax_id: null,
  vat_included: true,
  default_vat_rate: 20,
  netgsm_username: null,
  netgsm_password: null,
  netgsm_header: null,
  netgsm_enabled: false,
  smtp_host: null,
  smtp_port: null,
  smtp_username: null,
  smtp_password: null,
  smtp_from_name: null,
  smtp_from_email: null,
  smtp_enabled: false,
  recovery_token: null,
  is_first_run: false,
  business_sector: "GENERAL",
  enabled_modules: ["pos", "stock", "crm", "service", "marketplace", "ai", "organization", "reports"],
  scale_mode: "SERIAL",
  scale_com_port: "COM1",
  scale_baud_rate: 9600,
  scale_protocol: "GENERIC",
  scale_ip: null,
  scale_port: 5000,
  pos_enabled: false,
  pos_ip: null,
  pos_port: 4000,
  pos_brand: "GENERIC",
  marketplace_trendyol_api: null,
  marketplace_trendyol_secret: null,
  marketplace_hepsiburada_api: null,
  marketplace_hepsiburada_secret: null,
  marketplace_n11_api: null,
  marketplace_n11_secret: null,
  gdrive_refresh_token: null,
  backup_configs: [],
  receipt_header: "TARNIK",
  receipt_footer: "Teşekkür Ederiz",
  receipt_printer_mode: "USB",
  receipt_printer_port: "USB001",
  receipt_printer_baud: 9600,
  label_printer_mode: "USB",
  label_printer_port: "USB001",
  label_printer_baud: 9600,
  receipt_custom_html: null,
  label_custom_html: null,
  shortcuts: null,
};

// jsdom has no media queries; the dialog library and the animations ask for reduced motion.
window.matchMedia ??= ((query: string) =>
  ({ matches: false, media: query, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} }) as unknown as MediaQueryList);
