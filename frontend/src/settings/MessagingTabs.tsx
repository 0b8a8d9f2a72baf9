import { KeyRound, Mail, MessageSquare, Phone, Save, Send, Server } from "lucide-react";
import { show_toast } from "../shell/dialogs";
import { merge_classes as cn } from "../shell/merge_classes";
import { useSettingsScreen } from "./screen_api";
import { ActiveToggle, Card, CardHeading, SaveButton, SettingsField } from "./widgets";

// While a service is switched off its fields are dimmed and locked; their values stay.
function lock(enabled: boolean): string {
  return cn("grid grid-cols-1 gap-6 md:grid-cols-2", !enabled && "pointer-events-none opacity-40 grayscale");
}

export function NetgsmTab() {
  const { obj, set, save_settings, canSave } = useSettingsScreen();
  const enabled = obj.netgsm_enabled === true;
  return (
    <Card>
      <CardHeading
        icon={MessageSquare}
        title="NetGSM SMS Servisi"
        right={<ActiveToggle label="NetGSM" value={enabled} onChange={(v) => set("netgsm_enabled", v)} />}
      />
      <div className={lock(enabled)} data-testid="netgsm-fields">
        <SettingsField
          label="NetGSM Kullanıcı Adı (850...)"
          icon={Phone}
          value={obj.netgsm_username}
          onChange={(v) => set("netgsm_username", v)}
          placeholder="850XXXXXXX"
        />
        <SettingsField
          label="Hesap Şifresi"
          type="password"
          icon={KeyRound}
          value={obj.netgsm_password}
          onChange={(v) => set("netgsm_password", v)}
          placeholder="••••••••"
        />
        <SettingsField label="Gönderici Başlığı" wide value={obj.netgsm_header} onChange={(v) => set("netgsm_header", v)} placeholder="TARNIK" />
      </div>
      <SaveButton icon={Save} disabled={!canSave} onClick={() => void save_settings("NetGSM Yapılandırması Kaydedildi")}>
        SMS AYARLARINI GÜNCELLE
      </SaveButton>
    </Card>
  );
}

export function SmtpTab() {
  const { obj, set, save_settings, canSave } = useSettingsScreen();
  const enabled = obj.smtp_enabled === true;
  return (
    <Card>
      <CardHeading
        icon={Mail}
        title="E-Posta (SMTP) Kurulumu"
        right={<ActiveToggle label="SMTP" value={enabled} onChange={(v) => set("smtp_enabled", v)} />}
      />
      <div className={lock(enabled)} data-testid="smtp-fields">
        <SettingsField label="SMTP Sunucusu (Host)" icon={Server} value={obj.smtp_host} onChange={(v) => set("smtp_host", v)} placeholder="smtp.ornek.com" />
        <SettingsField label="SMTP Port" value={obj.smtp_port} onChange={(v) => set("smtp_port", v)} placeholder="587" />
        <SettingsField label="Kullanıcı E-Posta" icon={Mail} value={obj.smtp_username} onChange={(v) => set("smtp_username", v)} placeholder="kullanici@ornek.com" />
        <SettingsField
          label="Uygulama/Hesap Şifresi"
          type="password"
          icon={KeyRound}
          value={obj.smtp_password}
          onChange={(v) => set("smtp_password", v)}
          placeholder="••••••••"
        />
        <SettingsField
          label="Gönderici E-Posta (From)"
          icon={Mail}
          value={obj.smtp_from_email}
          onChange={(v) => set("smtp_from_email", v)}
          placeholder="bilgi@ornek.com"
        />
        <SettingsField
          label="Gönderici Adı (Görünür İsim)"
          value={obj.smtp_from_name}
          onChange={(v) => set("smtp_from_name", v)}
          placeholder="Tarnik Sistem"
        />
      </div>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <button
          type="button"
          disabled={!enabled}
          onClick={() => show_toast("Test Maili", "Test e-postası gönderiliyor...")}
          className="flex items-center justify-center gap-2 rounded-2xl bg-secondary px-6 py-4 text-sm font-black tracking-wider disabled:pointer-events-none disabled:opacity-50"
        >
          <Send className="h-5 w-5" />
          TEST MAİLİ GÖNDER
        </button>
        <SaveButton icon={Save} disabled={!canSave} onClick={() => void save_settings("SMTP Ayarları Kaydedildi")}>
          SMTP AYARLARINI GÜNCELLE
        </SaveButton>
      </div>
    </Card>
  );
}
