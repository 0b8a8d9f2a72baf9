import { FileCode, type LucideIcon, Printer, Save } from "lucide-react";
import { default_label_template, default_receipt_template } from "../common/print_templates";
import { merge_classes as cn } from "../shell/merge_classes";
import { useSettingsScreen } from "./screen_api";
import { SaveButton } from "./widgets";

const RECEIPT_PLACEHOLDERS = ["{{header}}", "{{title}}", "{{date}}", "{{items}}", "{{total}}", "{{tax}}", "{{queryNo}}"];
const LABEL_PLACEHOLDERS = ["{{name}}", "{{price}}", "{{barcode}}"];

// An empty or null template means the default, so the area shows the default then; every edit
// stores the area's whole text.
function TemplateEditor({
  icon: Icon,
  iconClass,
  title,
  subtitle,
  placeholders,
  value,
  fallback,
  onChange,
}: {
  icon: LucideIcon;
  iconClass: string;
  title: string;
  subtitle: string;
  placeholders: string[];
  value: unknown;
  fallback: string;
  onChange: (text: string) => void;
}) {
  const shown = typeof value === "string" && value !== "" ? value : fallback;
  return (
    <section className="glass flex h-[700px] flex-col gap-4 p-6">
      <div className="flex items-center gap-3">
        <Icon className={cn("h-6 w-6", iconClass)} />
        <div>
          <h3 className="font-black">{title}</h3>
          <p className="text-[10px] font-bold tracking-wider text-muted-foreground">{subtitle}</p>
        </div>
      </div>
      <div className="rounded-xl bg-secondary p-3">
        <p className="mb-2 text-xs font-bold text-muted-foreground">Mevcut Değişkenler:</p>
        <div className="flex flex-wrap gap-2">
          {placeholders.map((p) => (
            <span key={p} className="rounded-lg bg-background px-2 py-1 font-mono text-xs font-bold">
              {p}
            </span>
          ))}
        </div>
      </div>
      <textarea
        aria-label={title}
        value={shown}
        onChange={(e) => onChange(e.target.value)}
        spellCheck={false}
        className="min-h-0 flex-1 resize-none rounded-xl border border-border bg-background p-4 font-mono text-xs outline-none focus:border-primary"
      />
      <button type="button" onClick={() => onChange(fallback)} className="self-start text-xs font-black text-primary hover:underline">
        Varsayılan Şablonu Yükle
      </button>
    </section>
  );
}

export default function TemplatesTab() {
  const { obj, set, save_settings, canSave } = useSettingsScreen();
  return (
    <div className="space-y-6">
      <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
        <TemplateEditor
          icon={FileCode}
          iconClass="text-blue-500"
          title="Satış Fişi Şablonu"
          subtitle="HTML & CSS İLE DÜZENLEYİN"
          placeholders={RECEIPT_PLACEHOLDERS}
          value={obj.receipt_custom_html}
          fallback={default_receipt_template}
          onChange={(v) => set("receipt_custom_html", v)}
        />
        <TemplateEditor
          icon={Printer}
          iconClass="text-amber-500"
          title="Raf Etiketi Şablonu"
          subtitle="40x30mm ETİKET TASARIMI"
          placeholders={LABEL_PLACEHOLDERS}
          value={obj.label_custom_html}
          fallback={default_label_template}
          onChange={(v) => set("label_custom_html", v)}
        />
      </div>
      <SaveButton icon={Save} disabled={!canSave} onClick={() => void save_settings("Şablonlar Güncellendi")}>
        ŞABLONLARI KAYDET
      </SaveButton>
    </div>
  );
}
