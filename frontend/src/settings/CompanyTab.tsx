import { Building2, RefreshCw, Save } from "lucide-react";
import { useRef } from "react";
import { show_error } from "../shell/dialogs";
import { useSettingsScreen } from "./screen_api";
import { Card, CardHeading, SaveButton, SettingsField } from "./widgets";

export const MAX_LOGO_BYTES = 1024 * 1024;

// Reads the chosen logo as a data URL into company_logo; it is stored by the next save.
export function upload_logo(file: File | undefined, setLogo: (dataUrl: string) => void): void {
  if (!file) return;
  if (file.size > MAX_LOGO_BYTES) {
    void show_error("Dosya Çok Büyük", "Lütfen 1MB'dan küçük bir logo seçin.");
    return;
  }
  const reader = new FileReader();
  reader.onloadend = () => {
    if (typeof reader.result === "string") setLogo(reader.result);
  };
  reader.readAsDataURL(file);
}

export default function CompanyTab() {
  const { obj, set, save_settings, canSave } = useSettingsScreen();
  const input = useRef<HTMLInputElement>(null);
  const logo = typeof obj.company_logo === "string" && obj.company_logo !== "" ? obj.company_logo : null;
  return (
    <Card>
      <CardHeading
        icon={Building2}
        title="Firma Kimliği"
        right={<span className="rounded-lg bg-primary/10 px-3 py-1 text-xs font-black text-primary">Resmi Bilgiler</span>}
      />
      <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
        <div className="flex justify-center md:col-span-2">
          <button
            type="button"
            onClick={() => input.current?.click()}
            aria-label="Logo"
            className="group relative flex h-40 w-40 flex-col items-center justify-center gap-2 overflow-hidden rounded-3xl border-2 border-dashed border-border bg-secondary text-muted-foreground"
          >
            {logo ? (
              <img src={logo} alt="Firma logosu" className="h-full w-full object-cover" />
            ) : (
              <>
                <Building2 className="h-10 w-10" />
                <span className="text-xs font-black">LOGO YÜKLE</span>
              </>
            )}
            <span className="absolute inset-0 hidden flex-col items-center justify-center gap-2 bg-primary/90 text-xs font-black text-primary-foreground group-hover:flex">
              <RefreshCw className="h-6 w-6 animate-spin" />
              Logoyu Değiştir
            </span>
          </button>
          <input
            ref={input}
            id="logo-upload"
            type="file"
            accept="image/*"
            className="hidden"
            onChange={(e) => {
              upload_logo(e.target.files?.[0], (url) => set("company_logo", url));
              e.target.value = "";
            }}
          />
        </div>
        <SettingsField label="İşletme Tam Adı" value={obj.company_name} onChange={(v) => set("company_name", v)} placeholder="Tarnik Enterprise Ltd." />
        <SettingsField label="Vergi Kimlik Numarası" value={obj.tax_id} onChange={(v) => set("tax_id", v)} placeholder="3880..." />
      </div>
      <SaveButton icon={Save} disabled={!canSave} onClick={() => void save_settings("Firma Bilgileri Kaydedildi")}>
        DEĞİŞİKLİKLERİ KAYDET
      </SaveButton>
    </Card>
  );
}
