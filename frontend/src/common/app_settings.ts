// The settings record as get_app_settings answers it and save_app_settings takes it back: all
// 49 keys, in the order the native side writes them. A save always sends the whole record, so
// every screen keeps the keys it does not touch exactly as they were read.

export type Shortcuts = Record<string, string>;

// One back-up job inside `backup_configs`.
export interface BackupConfig {
  id: string;
  target: string;
  frequency: string;
  hour: number;
  destination_path: string;
  ftp_host?: string | null;
  ftp_user?: string | null;
  ftp_pass?: string | null;
  cloud_token?: string | null;
  cloud_refresh_token?: string | null;
  last_run?: string | null;
  is_active: boolean;
}

export interface AppSettings {
  company_name: string;
  company_logo: string | null;
  tax_id: string | null;
  vat_included: boolean;
  default_vat_rate: number;
  netgsm_username: string | null;
  netgsm_password: string | null;
  netgsm_header: string | null;
  netgsm_enabled: boolean;
  smtp_host: string | null;
  smtp_port: string | null;
  smtp_username: string | null;
  smtp_password: string | null;
  smtp_from_name: string | null;
  smtp_from_email: string | null;
  smtp_enabled: boolean;
  recovery_token: string | null;
  is_first_run: boolean;
  business_sector: string;
  enabled_modules: string[];
  scale_mode: string;
  scale_com_port: string | null;
  scale_baud_rate: number | null;
  scale_protocol: string | null;
  scale_ip: string | null;
  scale_port: number | null;
  pos_enabled: boolean;
  pos_ip: string | null;
  pos_port: number | null;
  pos_brand: string | null;
  marketplace_trendyol_api: string | null;
  marketplace_trendyol_secret: string | null;
  marketplace_hepsiburada_api: string | null;
  marketplace_hepsiburada_secret: string | null;
  marketplace_n11_api: string | null;
  marketplace_n11_secret: string | null;
  gdrive_refresh_token: string | null;
  backup_configs: BackupConfig[];
  receipt_header: string | null;
  receipt_footer: string | null;
  receipt_printer_mode: string | null;
  receipt_printer_port: string | null;
  receipt_printer_baud: number | null;
  label_printer_mode: string | null;
  label_printer_port: string | null;
  label_printer_baud: number | null;
  receipt_custom_html: string | null;
  label_custom_html: string | null;
  // Any JSON value as stored; the counter and the shortcut tab read it as a key map.
  shortcuts: Shortcuts | null;
}
