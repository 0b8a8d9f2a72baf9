// The settings screen's one working copy of the settings record: its defaults, how a loaded
// record is laid over them, and what a save carries over from a fresh read.

import type { AppSettings, BackupConfig, Shortcuts } from "../common/app_settings";
import { DEFAULT_SHORTCUTS } from "../common/shortcuts";

export type { Shortcuts };
export type BackupJob = BackupConfig;

// The record as the screen holds it: before the first read only its defaults are there, and a
// key the native side does not know is carried along untouched.
export type SettingsObject = Partial<AppSettings> & { [key: string]: unknown };


// What the screen holds before the record arrives. Back-up jobs, receipt header and footer are
// deliberately absent: they only ever come from the stored record.
export function screen_defaults(): SettingsObject {
  return {
    company_name: "Tarnik",
    company_logo: null,
    tax_id: "",
    vat_included: true,
    default_vat_rate: 20,
    netgsm_username: "",
    netgsm_password: "",
    netgsm_header: "",
    netgsm_enabled: false,
    smtp_host: "",
    smtp_port: "587",
    smtp_username: "",
    smtp_password: "",
    smtp_from_name: "",
    smtp_from_email: "",
    smtp_enabled: false,
    recovery_token: null,
    is_first_run: false,
    business_sector: "GENERAL",
    enabled_modules: ["pos", "stock", "crm", "suppliers", "finance", "personnel", "reports", "settings"],
    scale_mode: "SERIAL",
    scale_com_port: "COM1",
    scale_baud_rate: 9600,
    scale_protocol: "GENERIC",
    scale_ip: "",
    scale_port: 5000,
    pos_enabled: false,
    pos_ip: "",
    pos_port: 4000,
    pos_brand: "GENERIC",
    marketplace_trendyol_api: "",
    marketplace_trendyol_secret: "",
    marketplace_hepsiburada_api: "",
    marketplace_hepsiburada_secret: "",
    marketplace_n11_api: "",
    marketplace_n11_secret: "",
    gdrive_refresh_token: null,
    onedrive_refresh_token: null,
    receipt_printer_mode: "USB",
    receipt_printer_port: "USB001",
    receipt_printer_baud: 9600,
    label_printer_mode: "USB",
    label_printer_port: "USB001",
    label_printer_baud: 9600,
    receipt_custom_html: "",
    label_custom_html: "",
    shortcuts: { ...DEFAULT_SHORTCUTS },
  };
}

// The record's keys win; its shortcut object is laid over the current one key by key, so a
// stored object lacking a key (or a null one) still shows, and later stores, all six.
export function merge_loaded(current: SettingsObject, record: SettingsObject): SettingsObject {
  const stored = record.shortcuts && typeof record.shortcuts === "object" ? record.shortcuts : {};
  return { ...current, ...record, shortcuts: { ...(current.shortcuts ?? {}), ...stored } };
}

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
}

const CARRIED_JOB_KEYS = ["last_run", "cloud_token", "cloud_refresh_token"] as const;

// The cloud sign-in and the scheduler store these keys (and the sign-in switches its job on)
// in the background while the screen is open. A value the user left as it was loaded (`baseline`) is taken from the fresh read, so a
// save never writes an older one back; one the user changed (a disconnect included) is kept.
export function carry_over(working: SettingsObject, baseline: SettingsObject, fresh: SettingsObject): SettingsObject {
  const out: SettingsObject = { ...working };
  if (same(working.gdrive_refresh_token, baseline.gdrive_refresh_token)) {
    out.gdrive_refresh_token = fresh.gdrive_refresh_token ?? null;
  }
  if (Array.isArray(working.backup_configs)) {
    const loadedJobs = new Map((baseline.backup_configs ?? []).map((j) => [j.id, j]));
    const freshJobs = new Map((fresh.backup_configs ?? []).map((j) => [j.id, j]));
    out.backup_configs = working.backup_configs.map((job) => {
      const loadedJob = loadedJobs.get(job.id);
      const freshJob = freshJobs.get(job.id);
      if (!loadedJob || !freshJob) return job;
      const next: BackupJob = { ...job };
      for (const key of CARRIED_JOB_KEYS) {
        if (same(job[key], loadedJob[key])) next[key] = freshJob[key] ?? null;
      }
      if (job.is_active === loadedJob.is_active && typeof freshJob.is_active === "boolean") next.is_active = freshJob.is_active;
      return next;
    });
  }
  return out;
}
