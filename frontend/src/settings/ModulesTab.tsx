import { Save, Shield } from "lucide-react";
import { useSettingsScreen } from "./screen_api";
import { ActiveToggle, Card, SaveButton } from "./widgets";

export const MODULE_SWITCHES: readonly { id: string; label: string; description: string }[] = [
  { id: "pos", label: "Hızlı Satış (POS)", description: "Yeni Nesil ÖKC ve barkodlu satış terminali" },
  { id: "stock", label: "Stok & Envanter", description: "Maliyet analizi ve kritik stok uyarıları" },
  { id: "crm", label: "Müşteri ve Cari", description: "Müşteri kartları, borç takip ve bakiye analizi" },
  { id: "suppliers", label: "Tedarikçiler", description: "Tedarikçi yönetimi ve cari borç takibi" },
  { id: "service", label: "Teknik Servis", description: "Sektörel onarım formları ve iş emri takibi" },
  { id: "marketplace", label: "Pazaryeri Entegrasyonu", description: "Trendyol, HB ve Amazon entegrasyon ayarları" },
  { id: "ai", label: "AI Insights", description: "Yapay zeka temelli satış tahminleri ve analiz" },
  { id: "finance", label: "Finans & Gider", description: "Kasa takibi, banka bakiyesi ve harcama yönetimi" },
  { id: "personnel", label: "Personel & Maaş", description: "Puantaj takibi ve personel bordro yönetimi" },
  { id: "campaigns", label: "Kampanyalar", description: "İndirim kurguları ve sadakat programları" },
  { id: "calendar", label: "Ajanda Takvimi", description: "Etkinlikler ve randevu yönetimi" },
  { id: "reports", label: "Fişler & Raporlar", description: "Satış fişleri ve detaylı raporlar" },
  { id: "organization", label: "Organizasyon", description: "Şube ve personel yetkilendirme" },
];

// Ids without a switch (such as "settings") stay in the list as they are.
export function switch_module(list: readonly string[], id: string, on: boolean): string[] {
  return on ? [...list, id] : list.filter((m) => m !== id);
}

export default function ModulesTab() {
  const { obj, update, save_settings, canSave } = useSettingsScreen();
  const enabled = Array.isArray(obj.enabled_modules) ? obj.enabled_modules : [];
  return (
    <div className="space-y-6">
      <div className="glass flex items-center gap-4 p-6">
        <Shield className="h-6 w-6 text-primary" />
        <h3 className="text-lg font-black">Enterprise Modül Yönetimi</h3>
      </div>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        {MODULE_SWITCHES.map((m) => (
          <Card key={m.id} className="flex items-center justify-between gap-4 space-y-0 p-5">
            <div>
              <p className="font-black">{m.label}</p>
              <p className="text-xs font-medium text-muted-foreground">{m.description}</p>
            </div>
            <ActiveToggle
              label={m.label}
              value={enabled.includes(m.id)}
              onChange={(on) =>
                update((c) => ({ ...c, enabled_modules: switch_module(Array.isArray(c.enabled_modules) ? c.enabled_modules : [], m.id, on) }))
              }
            />
          </Card>
        ))}
      </div>
      <SaveButton icon={Save} disabled={!canSave} onClick={() => void save_settings("Modül Yapılandırması Güncellendi")}>
        DEĞİŞİKLİKLERİ UYGULA
      </SaveButton>
    </div>
  );
}
