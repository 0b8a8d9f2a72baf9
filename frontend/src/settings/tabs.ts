import { Building2, Cpu, Database, Keyboard, type LucideIcon, Mail, MessageSquare, Palette, Printer, Shield } from "lucide-react";
import type { ComponentType } from "react";
import AppearanceTab from "./AppearanceTab";
import BackupsTab from "./BackupsTab";
import CompanyTab from "./CompanyTab";
import HardwareTab from "./HardwareTab";
import ModulesTab from "./ModulesTab";
import { NetgsmTab, SmtpTab } from "./MessagingTabs";
import ShortcutsTab from "./ShortcutsTab";
import TemplatesTab from "./TemplatesTab";

export interface SettingsTab {
  id: string;
  label: string;
  icon: LucideIcon;
  body: ComponentType;
}

export const SETTINGS_TABS: readonly SettingsTab[] = [
  { id: "company", label: "Firma Bilgileri", icon: Building2, body: CompanyTab },
  { id: "appearance", label: "Görünüm", icon: Palette, body: AppearanceTab },
  { id: "modules", label: "Modül Yönetimi", icon: Shield, body: ModulesTab },
  { id: "netgsm", label: "NetGSM (SMS)", icon: MessageSquare, body: NetgsmTab },
  { id: "smtp", label: "E-Posta (SMTP)", icon: Mail, body: SmtpTab },
  { id: "hardware", label: "Donanım & POS", icon: Cpu, body: HardwareTab },
  { id: "shortcuts", label: "Kısayol Tuşları", icon: Keyboard, body: ShortcutsTab },
  { id: "templates", label: "Yazıcı Şablonları", icon: Printer, body: TemplatesTab },
  { id: "backups", label: "Yedekleme & Bakım", icon: Database, body: BackupsTab },
];

// An id that names no tab would leave the body empty; the screen opens on the company tab then.
export function tab_or_default(id: string | undefined): string {
  return SETTINGS_TABS.some((t) => t.id === id) ? (id as string) : "company";
}
