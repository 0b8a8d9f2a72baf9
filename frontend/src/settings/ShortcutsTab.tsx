import { Keyboard, Save } from "lucide-react";
import { useId, useState, type KeyboardEvent } from "react";
import { clashes_with_scanner } from "../common/shortcuts";
import { merge_classes as cn } from "../shell/merge_classes";
import { useSettingsScreen } from "./screen_api";
import { Card, CardHeading, SaveButton } from "./widgets";

export const SHORTCUT_FIELDS: readonly { key: string; label: string }[] = [
  { key: "cancel_sale", label: "Satış İptal / Temizle" },
  { key: "complete_payment_cash", label: "Nakit Ödeme Tamamla" },
  { key: "complete_payment_card", label: "Kredi Kartı Ödeme Tamamla" },
  { key: "open_customer_search", label: "Müşteri Arama" },
  { key: "clear_basket", label: "Sepeti Temizle" },
  { key: "focus_barcode", label: "Barkod Girişine Odaklan" },
];

// The name a key press is stored under: the point of sale compares the pressed key's name in
// capitals, so the same form is recorded here ("a" -> "A", "Escape" -> "ESCAPE").
export function key_name(key: string): string {
  return key.toUpperCase();
}

export const SCANNER_CLASH = "Bu tuş barkod okuyucuyla çakışır; başka bir tuşa basın.";

// What a field set to a letter says: a scan cannot be told from a press of its first letter.
export function letter_note(key: string | undefined): string | null {
  return key !== undefined && /^\p{L}$/u.test(key) ? `${key} harfiyle başlayan bir barkod okutulursa bu işlem çalışır.` : null;
}

export function ShortcutKeyField({ label, value, onChange }: { label: string; value?: string; onChange: (key: string) => void }) {
  const [listening, setListening] = useState(false);
  // A press the field did not take; it goes on listening.
  const [clashed, setClashed] = useState(false);
  // The page cancels the web view's own action of F1, F3, F11 and F12 but lets the press through,
  // so every function key reaches this handler. No key ends listening without being recorded.
  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!listening) return;
    e.preventDefault();
    e.stopPropagation();
    // The counter matches a key alone, so a key pressed with a modifier held cannot be stored as
    // pressed; with Shift it is what a scanner sends for a capital.
    if (clashes_with_scanner(e.key) || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey) {
      setClashed(true);
      return;
    }
    setClashed(false);
    setListening(false);
    onChange(key_name(e.key));
  };
  // A key stored before the field refused such keys does nothing at the counter.
  const note = listening ? (clashed ? SCANNER_CLASH : null) : value !== undefined && clashes_with_scanner(value) ? SCANNER_CLASH : letter_note(value);
  const noteId = useId();
  return (
    <div className="space-y-2">
      <p className="text-xs font-bold uppercase tracking-wider text-muted-foreground">{label}</p>
      <button
        type="button"
        aria-label={label}
        aria-describedby={note ? noteId : undefined}
        data-key-listener={listening ? "" : undefined}
        onClick={() => setListening(true)}
        onKeyDown={onKeyDown}
        className={cn(
          "h-12 w-full rounded-xl border border-border font-mono text-sm font-black",
          listening ? "animate-pulse bg-primary text-primary-foreground" : "bg-background",
        )}
      >
        {listening ? "TUŞA BASIN..." : (value ?? "")}
      </button>
      {note ? (
        <p id={noteId} role="status" className={cn("text-xs font-bold", note === SCANNER_CLASH ? "text-red-500" : "text-amber-600")} data-testid="shortcut-note">
          {note}
        </p>
      ) : null}
    </div>
  );
}

export default function ShortcutsTab() {
  const { obj, update, save_settings, canSave } = useSettingsScreen();
  const shortcuts = obj.shortcuts && typeof obj.shortcuts === "object" ? obj.shortcuts : {};
  return (
    <Card>
      <CardHeading icon={Keyboard} title="Kısayol Yapılandırması" />
      <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
        {SHORTCUT_FIELDS.map((f) => (
          <ShortcutKeyField
            key={f.key}
            label={f.label}
            value={shortcuts[f.key]}
            onChange={(k) => update((c) => ({ ...c, shortcuts: { ...(c.shortcuts ?? {}), [f.key]: k } }))}
          />
        ))}
      </div>
      <SaveButton icon={Save} disabled={!canSave} onClick={() => void save_settings("Kısayollar Güncellendi")}>
        KISAYOLLARI KAYDET
      </SaveButton>
    </Card>
  );
}
