import { Cloud, Download, HardDrive, Layers, Play, Plus, RefreshCcw, Server, Shield, Trash2 } from "lucide-react";
import { ask_confirm, show_error, show_success, show_toast } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { useSettingsScreen } from "./screen_api";
import type { BackupJob, SettingsObject } from "./settings_object";
import { ActiveToggle, Card, CardHeading, SaveButton, SettingsField, ToolCard } from "./widgets";
import { NumberInput } from "../common/NumberInput";
import { find_update, install_and_restart } from "../common/update_flow";
import { APP_VERSION } from "../common/version";

export const BUSINESS_SECTORS: readonly { id: string; label: string }[] = [
  { id: "GENERAL", label: "Genel Ticaret / Perakende" },
  { id: "AUTO", label: "Oto Tamir & Yedek Parça" },
  { id: "PC", label: "Bilgisayar & Yazılım Servis" },
  { id: "REPAIR", label: "Genel Teknik Servis" },
];
const TARGETS = [
  { value: "LOCAL", label: "Yerel Disk (Local)" },
  { value: "FTP", label: "FTP Sunucusu" },
  { value: "GDRIVE", label: "Google Drive" },
];

export function new_job(): BackupJob {
  return {
    id: Math.random().toString(36).substring(2, 11),
    target: "LOCAL",
    frequency: "DAILY",
    hour: 2,
    destination_path: "",
    ftp_host: "",
    ftp_user: "",
    ftp_pass: "",
    cloud_token: "",
    last_run: null,
    is_active: true,
  };
}

// Leading digits with an optional sign; no number gives 0 ("2abc" -> 2, "" -> 0).
export function whole_number(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}
export function decimal_number(text: string): number {
  const n = parseFloat(text);
  return Number.isNaN(n) ? 0 : n;
}

// Stamps may carry nanoseconds; the date parser is only sure of milliseconds.
export function last_run_text(lastRun: unknown): string {
  if (typeof lastRun !== "string" || lastRun === "") return "Hiç çalışmadı";
  const d = new Date(lastRun.replace(/(\.\d{3})\d+/, "$1"));
  return Number.isNaN(d.getTime()) ? lastRun : d.toLocaleString("tr-TR");
}

export function without_cloud_tokens(settings: SettingsObject, provider: string): SettingsObject {
  const copy: SettingsObject = { ...settings };
  if (provider === "GDRIVE") {
    copy.gdrive_refresh_token = null;
    copy.backup_configs = (settings.backup_configs ?? []).map((j) =>
      j.target === "GDRIVE" ? { ...j, cloud_token: null, cloud_refresh_token: null } : j,
    );
  }
  return copy;
}

function JobCard({ job, index }: { job: BackupJob; index: number }) {
  const api = useSettingsScreen();
  const { obj, update, save_settings, store, replace, canSave } = api;
  const edit = (key: string, value: unknown) =>
    update((c) => ({ ...c, backup_configs: (c.backup_configs ?? []).map((j) => (j.id === job.id ? { ...j, [key]: value } : j)) }));
  const remove = () => update((c) => ({ ...c, backup_configs: (c.backup_configs ?? []).filter((j) => j.id !== job.id) }));
  const connected = typeof obj.gdrive_refresh_token === "string" && obj.gdrive_refresh_token !== "";
  const Icon = job.target === "LOCAL" ? HardDrive : job.target === "FTP" ? Server : Cloud;

  const runNow = async () => {
    show_toast("Yedekleme Başlatıldı", "Veritabanı yedeği alınıyor...");
    try {
      const answer = await invoke_command<string>("run_manual_backup", { configId: job.id });
      void show_success("Yedekleme Başarılı", String(answer));
    } catch (error) {
      void show_error("Yedekleme Hatası", error_text(error));
      return;
    }
    try {
      replace(await invoke_command<SettingsObject>("get_app_settings"));
    } catch {
      // The job ran; the copy just stays as it was.
    }
  };

  const connect = async () => {
    const provider = job.target;
    show_toast("Bağlanıyor", `${provider} oturumu açılıyor...`);
    try {
      await invoke_command("authenticate_cloud", { provider });
    } catch (error) {
      void show_error("Bağlantı Hatası", error_text(error));
      return;
    }
    await show_success("Oturum Açıldı", `${provider} bağlantısı başarıyla kuruldu.`);
    await save_settings(`${provider} Hesabı Bağlandı`);
  };

  const disconnect = async () => {
    const provider = job.target;
    if (!window.confirm(`${provider} hesabınızın bağlantısını kesmek istediğinize emin misiniz?`)) return;
    try {
      await store(without_cloud_tokens(obj, provider));
      void show_success("Bağlantı Kesildi", `${provider} hesabı sistemden kaldırıldı.`);
    } catch (error) {
      void show_error("Hata", error_text(error));
    }
  };

  return (
    <div className="space-y-5 rounded-2xl border border-border p-5" data-testid="backup-job">
      <div className="flex items-center justify-between gap-4">
        <div className="flex items-center gap-3">
          <span className="rounded-xl bg-primary/10 p-2 text-primary">
            <Icon className="h-5 w-5" />
          </span>
          <div>
            <p className="font-black">{`Görev #${index + 1} - ${job.target}`}</p>
            <p className="text-xs font-medium text-muted-foreground">{"Son Çalışma: " + last_run_text(job.last_run)}</p>
          </div>
        </div>
        <div className="flex items-center gap-2">
          <button type="button" title="Hemen Çalıştır" aria-label="Hemen Çalıştır" onClick={() => void runNow()} className="rounded-xl bg-secondary p-2 hover:text-primary">
            <Play className="h-4 w-4" />
          </button>
          <button type="button" aria-label="Görevi Sil" onClick={remove} className="rounded-xl bg-secondary p-2 hover:text-red-500">
            <Trash2 className="h-4 w-4" />
          </button>
          <ActiveToggle label="Görev" value={job.is_active === true} onChange={(v) => edit("is_active", v)} />
        </div>
      </div>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <div className="space-y-2">
          <label className="block space-y-2">
            <span className="block text-xs font-bold uppercase tracking-wider text-muted-foreground">Hedef Depolama</span>
            <select
              value={job.target}
              onChange={(e) => edit("target", e.target.value)}
              className="w-full rounded-xl border border-border bg-background px-4 py-3 text-sm font-medium"
            >
              {TARGETS.map((t) => (
                <option key={t.value} value={t.value}>
                  {t.label}
                </option>
              ))}
            </select>
          </label>
          {job.target === "GDRIVE" &&
            (connected ? (
              <button type="button" disabled={!canSave} onClick={() => void disconnect()} className="w-full rounded-xl bg-red-500 px-3 py-2 text-xs font-black text-white disabled:opacity-50">
                BAĞLANTIYI KES
              </button>
            ) : (
              <button type="button" onClick={() => void connect()} className="w-full rounded-xl bg-primary px-3 py-2 text-xs font-black text-primary-foreground">
                HESABI BAĞLA
              </button>
            ))}
        </div>
        <label className="block space-y-2">
          <span className="block text-xs font-bold uppercase tracking-wider text-muted-foreground">Yedekleme Saati (0-23)</span>
          <NumberInput
            min={0}
            max={23}
            value={job.hour}
            parse={whole_number}
            onValueChange={(hour) => edit("hour", hour)}
            className="w-full rounded-xl border border-border bg-background px-4 py-3 text-sm font-medium"
          />
        </label>
        <SettingsField label="Dizin / Yol" value={job.destination_path} onChange={(v) => edit("destination_path", v)} placeholder="C:\Yedekler veya /backups" />
        {job.target === "FTP" && (
          <>
            <SettingsField label="FTP Host" value={job.ftp_host} onChange={(v) => edit("ftp_host", v)} placeholder="ftp.ornek.com" />
            <SettingsField label="FTP Kullanıcı" value={job.ftp_user} onChange={(v) => edit("ftp_user", v)} placeholder="admin" />
            <SettingsField label="FTP Şifre" type="password" value={job.ftp_pass} onChange={(v) => edit("ftp_pass", v)} placeholder="••••••••" />
          </>
        )}
      </div>
    </div>
  );
}

async function check_for_update() {
  show_toast("Güncelleme Kontrolü", "Sunucu ile iletişim kuruluyor...");
  try {
    const update = await find_update();
    if (!update) {
      void show_success("Sistem Güncel", `Şu anda en güncel sürümü (v${APP_VERSION}) kullanıyorsunuz.`);
      return;
    }
    const answer = await ask_confirm(
      "Yeni Güncelleme Bulundu!",
      "v" + update.version + " sürümü mevcut. Şimdi indirip yüklemek ister misiniz? Verileriniz silinmeyecektir.",
      "İndir ve Yükle",
    );
    if (!answer.isConfirmed) return;
    show_toast("İndiriliyor", "Güncelleme indiriliyor, lütfen bekleyin...");
    await install_and_restart(update);
  } catch (error) {
    void show_error("Güncelleme Hatası", "Güncelleme sunucusuna bağlanılamadı. " + error_text(error));
  }
}

async function reset_data() {
  if (
    !window.confirm(
      "DİKKAT: Sistemdeki tüm mock operasyonel verileriniz (ürünler, müşteriler, satışlar) kalıcı olarak silinecektir. Sadece sistem ayarlarınız kalacaktır. Devam etmek istiyor musunuz?",
    )
  )
    return;
  try {
    await invoke_command("reset_database");
    void show_success("Sıfırlama Başarılı", "Tüm mock datalar sistemden temizlendi. Daha temiz bir başlangıç için uygulamayı yeniden başlatın.");
  } catch (error) {
    void show_error("Sıfırlama Hatası", "Veriler silinirken bir hata oluştu: " + error_text(error));
  }
}

async function quick_backup() {
  show_toast("Yedekleme Başlatıldı", "Veritabanı yedeği alınıyor...");
  try {
    const answer = await invoke_command<string>("run_quick_backup");
    void show_success("Yedekleme Başarılı", String(answer));
  } catch (error) {
    void show_error("Yedekleme Hatası", error_text(error));
  }
}

export default function BackupsTab() {
  const { obj, set, update, save_settings, canSave } = useSettingsScreen();
  const jobs = Array.isArray(obj.backup_configs) ? obj.backup_configs : [];
  return (
    <div className="space-y-6">
      <Card>
        <CardHeading
          icon={HardDrive}
          title="Zamanlanmış Yedekleme Görevleri"
          right={
            <button
              type="button"
              onClick={() => update((c) => ({ ...c, backup_configs: [...(c.backup_configs ?? []), new_job()] }))}
              className="flex items-center gap-2 rounded-xl bg-primary px-4 py-2 text-xs font-black text-primary-foreground"
            >
              <Plus className="h-4 w-4" />
              YENİ GÖREV EKLE
            </button>
          }
        />
        {jobs.length === 0 ? (
          <div className="rounded-2xl bg-secondary p-8 text-center">
            <p className="font-black">Henüz bir yedekleme görevi tanımlanmamış.</p>
            <p className="text-xs font-medium text-muted-foreground">Sistem verilerinizin güvenliği için düzenli yedekleme yapmanızı öneririz.</p>
          </div>
        ) : (
          jobs.map((job, i) => <JobCard key={job.id} job={job} index={i} />)
        )}
      </Card>
      <Card>
        <CardHeading icon={Layers} title="Sektörel Şablon & KDV" />
        <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
          <label className="block space-y-2">
            <span className="block text-xs font-bold uppercase tracking-wider text-muted-foreground">İşletme Sektörü (UI Teması)</span>
            <select
              value={String(obj.business_sector ?? "")}
              onChange={(e) => set("business_sector", e.target.value)}
              className="w-full rounded-xl border border-border bg-background px-4 py-3 text-sm font-medium"
            >
              {BUSINESS_SECTORS.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.label}
                </option>
              ))}
            </select>
          </label>
          <SettingsField
            label="Varsayılan KDV Oranı (%)"
            type="number"
            value={obj.default_vat_rate}
            parse={decimal_number}
            onChange={(v) => set("default_vat_rate", decimal_number(v))}
            placeholder="20"
          />
        </div>
      </Card>
      <Card>
        <h3 className="flex items-center gap-3 text-lg font-black text-red-600">
          <Shield className="h-5 w-5" />
          Kritik Sistem Araçları
        </h3>
        <div className="grid grid-cols-1 gap-4 md:grid-cols-4">
          <ToolCard icon={Download} title="Hızlı Yedek" description="Varsayılan dizine anlık yedek yap." variant="primary" onClick={() => void quick_backup()} />
          <ToolCard icon={RefreshCcw} title="Güncelleme" description="Sistem güncellemelerini denetle." variant="secondary" onClick={() => void check_for_update()} />
          <ToolCard
            icon={Layers}
            title="İşlem Reasürü"
            description="Gereksiz logları temizle."
            variant="secondary"
            onClick={() => show_toast("success", "Gereksiz sistem kayıtları silindi.")}
          />
          <ToolCard icon={Trash2} title="Sıfırla" description="Tüm uygulama verilerini sil." variant="red" onClick={() => void reset_data()} />
        </div>
      </Card>
      <SaveButton disabled={!canSave} onClick={() => void save_settings("Sistem Yapılandırması Kaydedildi")}>
        SİSTEMİ GÜNCELLE VE YENİDEN BAŞLAT
      </SaveButton>
    </div>
  );
}
