import { Keyboard, Save } from "lucide-react";
import { useId, useState, type KeyboardEvent } from "react";
import { shortcut_key_name, shortcut_press } from "../common/shortcuts";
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
// capitals, so the same form is recorded here ("F5" -> "F5", "PageUp" -> "PAGEUP").
export function key_name(key: string): string {
  return key.toUpperCase();
}

export const SCANNER_CLASH = "Bu tuş barkod okuyucuyla çakışır; başka bir tuşa basın.";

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
    // Only a key that types nothing may be stored (a function key, Insert, Pause, PageUp,
    // PageDown), never from the numeric keypad; the counter matches a key alone, so none pressed
    // with a modifier held either.
    if (!shortcut_press(e) || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey) {
      setClashed(true);
      return;
    }
    setClashed(false);
    setListening(false);
    onChange(key_name(e.key));
  };
  // A key stored before the field refused such keys does nothing at the counter: said until a
  // key is taken in its place.
  const note = clashed || (value !== undefined && !shortcut_key_name(value)) ? SCANNER_CLASH : null;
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
        <p id={noteId} role="status" className="text-xs font-bold text-red-500" data-testid="shortcut-note">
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
