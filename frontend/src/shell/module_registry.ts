import type { ComponentType } from "react";

// What the main layout mounts for a module. Feature folders register their screens here
// (see src/module_screens.ts); a module with no screen yet shows a plain panel with its name.

export interface PosScreenProps {
  setActiveTab: (id: string) => void;
}
export interface SettingsScreenProps {
  initialActiveTab: string;
}

export interface ModuleScreens {
  dashboard?: ComponentType;
  pos?: ComponentType<PosScreenProps>;
  stock?: ComponentType;
  service?: ComponentType;
  crm?: ComponentType;
  suppliers?: ComponentType;
  marketplace?: ComponentType;
  finance?: ComponentType;
  campaigns?: ComponentType;
  personnel?: ComponentType;
  calendar?: ComponentType;
  ai?: ComponentType;
  reports?: ComponentType;
  organization?: ComponentType;
  settings?: ComponentType<SettingsScreenProps>;
}

const screens: ModuleScreens = {};

export function register_module_screens(entries: ModuleScreens): void {
  Object.assign(screens, entries);
}

export function module_screens(): Readonly<ModuleScreens> {
  return screens;
}

// The basket takes the settings' VAT mode and rate at every start; the sales area registers
// its store's setter.
type VatSettingsHandler = (vatIncluded: boolean, taxRate: number) => void;
let vatSettingsHandler: VatSettingsHandler | null = null;

export function register_vat_settings_handler(handler: VatSettingsHandler | null): void {
  vatSettingsHandler = handler;
}

export function apply_vat_settings(vatIncluded: boolean, taxRate: number): void {
  vatSettingsHandler?.(vatIncluded, taxRate);
}

// What a feature shows over every screen (the payment's questions, which must reach the cashier
// wherever they are); the main layout mounts each once.
const overlays: ComponentType[] = [];

export function register_page_overlay(overlay: ComponentType): void {
  if (!overlays.includes(overlay)) overlays.push(overlay);
}

export function page_overlays(): readonly ComponentType[] {
  return overlays;
}

// What a feature left unfinished for whoever signs in next (an unfinished payment at the counter,
// which only a cashier can end): each check answers the module to open first, or null.
type StartModuleCheck = () => Promise<string | null>;
const startChecks: StartModuleCheck[] = [];

export function register_start_module(check: StartModuleCheck): void {
  if (!startChecks.includes(check)) startChecks.push(check);
}

export function unregister_start_module(check: StartModuleCheck): void {
  const i = startChecks.indexOf(check);
  if (i >= 0) startChecks.splice(i, 1);
}

// The module the first check names; a check that fails names none.
export async function start_module(): Promise<string | null> {
  for (const check of startChecks) {
    try {
      const id = await check();
      if (id) return id;
    } catch (err) {
      console.error("Açılış ekranı belirlenemedi:", err);
    }
  }
  return null;
}
