import {
  Building2,
  CalendarDays,
  CircleUserRound,
  FileText,
  Globe,
  LayoutDashboard,
  type LucideIcon,
  Megaphone,
  Package,
  Settings,
  ShoppingCart,
  Truck,
  Users,
  Wallet,
  Wrench,
  Zap,
} from "lucide-react";
import type { AppSettings } from "../common/app_settings";

export interface NavEntry {
  id: string;
  label: string;
  icon: LucideIcon;
}

// The sidebar's order.
export const NAVIGATION: readonly NavEntry[] = [
  { id: "dashboard", label: "Genel Bakış", icon: LayoutDashboard },
  { id: "pos", label: "Hızlı Satış (POS)", icon: ShoppingCart },
  { id: "stock", label: "Stok & Envanter", icon: Package },
  { id: "service", label: "Servis & İş Emirleri", icon: Wrench },
  { id: "crm", label: "Müşteri (CRM)", icon: Users },
  { id: "suppliers", label: "Tedarikçiler", icon: Truck },
  { id: "marketplace", label: "Pazaryeri Entegrasyonu", icon: Globe },
  { id: "finance", label: "Finans & Kasa", icon: Wallet },
  { id: "campaigns", label: "Kampanyalar", icon: Megaphone },
  { id: "personnel", label: "Personel", icon: CircleUserRound },
  { id: "calendar", label: "Ajanda", icon: CalendarDays },
  { id: "ai", label: "AI & Analiz", icon: Zap },
  { id: "reports", label: "Fişler & Raporlar", icon: FileText },
  { id: "organization", label: "Organizasyon", icon: Building2 },
  { id: "settings", label: "Ayarlar", icon: Settings },
];

const FIXED = new Set(["dashboard", "settings"]);

// The entries the sidebar lists: the two fixed ones, and the others whose id is enabled.
export function visible_entries(settings: Partial<Pick<AppSettings, "enabled_modules">> | null): NavEntry[] {
  const enabled = Array.isArray(settings?.enabled_modules) ? settings.enabled_modules : [];
  return NAVIGATION.filter((e) => FIXED.has(e.id) || enabled.includes(e.id));
}

export function title_of(activeTab: string): string {
  return NAVIGATION.find((e) => e.id === activeTab)?.label ?? "";
}
