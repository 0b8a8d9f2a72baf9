import { ask_confirm, show_error, show_success } from "./dialogs";
import { error_text } from "./error_text";
import { invoke_command, type NativeEvent } from "./ipc";
import { apply_vat_settings } from "./module_registry";
import type { AppSettings } from "../common/app_settings";
import { find_update, install_and_restart } from "../common/update_flow";
import { useSettingsStore } from "./settings_store";

// Asks the shell for a newer version and, with the user's consent, installs it and restarts.
// Nothing here ends the start-up: a failure is a console warning.
export async function run_update_step(isMounted: () => boolean): Promise<void> {
  try {
    const update = await find_update();
    if (!update || !isMounted()) return;
    const answer = await ask_confirm(
      "Yeni Güncelleme Mevcut!",
      "v" + update.version + " sürümü indirilebilir. Şimdi güncellemek ister misiniz?",
      "Güncelle ve Yeniden Başlat",
    );
    if (!answer.isConfirmed) return;
    await install_and_restart(update);
  } catch (error) {
    console.warn("Güncelleme başarısız:", error);
  }
}

export interface StartupResult {
  isFirstRun: boolean;
}

// Reads the settings for the gates and the basket, then fills the settings store. Rejects with
// the failure's text.
export async function read_startup_settings(): Promise<StartupResult> {
  const settings = await invoke_command<AppSettings>("get_app_settings");
  apply_vat_settings(settings.vat_included, settings.default_vat_rate);
  await useSettingsStore.getState().fetchSettings();
  return { isFirstRun: settings.is_first_run };
}

export interface OAuthCallback {
  code: string;
  state: string;
}

interface CloudTokens {
  access_token: string;
  refresh_token: string | null;
}

// Stores the tokens of a completed cloud sign-in. The code never reaches the console.
export async function handle_oauth_callback(event: NativeEvent<OAuthCallback>): Promise<void> {
  const provider = event.payload.state;
  const code = event.payload.code;
  console.log("OAuth Callback Event Captured:", provider);
  try {
    const tokens = await invoke_command<CloudTokens>("exchange_code_for_token", { provider, code });
    const current = useSettingsStore.getState().settings;
    if (!current) throw "Ayarlar yüklenemedi; bağlantı bilgileri kaydedilmedi.";
    const copy: AppSettings = structuredClone(current);
    const refresh = tokens.refresh_token ? tokens.refresh_token : null;
    if (provider === "GDRIVE" && refresh) copy.gdrive_refresh_token = refresh;
    const job = (copy.backup_configs ?? []).find((b) => b.target === provider);
    if (job) {
      job.cloud_token = tokens.access_token;
      job.cloud_refresh_token = tokens.refresh_token ?? null;
      job.is_active = true;
    }
    await invoke_command("save_app_settings", { settings: copy });
  } catch (error) {
    void show_error("Bağlantı Hatası", error_text(error));
    return;
  }
  await useSettingsStore.getState().fetchSettings();
  void show_success("Bağlantı Başarılı", provider + " hesabı başarıyla bağlandı.");
}
