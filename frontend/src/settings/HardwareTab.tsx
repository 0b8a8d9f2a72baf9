import { CreditCard, Loader2, Printer, RefreshCw, Scale, Zap } from "lucide-react";
import { useState } from "react";
import { flushSync } from "react-dom";
import { useScale } from "../common/use_scale";
import { focus_nowhere, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { merge_classes as cn } from "../shell/merge_classes";
import { useSettingsScreen } from "./screen_api";
import { ActiveToggle, Card, CardHeading, SaveButton } from "./widgets";

export const POS_BRANDS: readonly { value: string; label: string }[] = [
  { value: "GENERIC", label: "Genel / Diğer" },
  { value: "BEKO", label: "Beko / Arçelik" },
  { value: "INGENICO", label: "Ingenico" },
  { value: "VERA", label: "Vera" },
  { value: "HUGIN", label: "Hugin" },
  { value: "PROFILO", label: "Profilo" },
  { value: "INPOS", label: "Inpos" },
];
const BAUD_RATES = [2400, 4800, 9600, 19200, 38400, 115200];
const SCALE_PROTOCOLS = ["GENERIC", "CAS", "TEM", "DIBAL"];
const FALLBACK_COM_PORTS = ["COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"];

// Port fields: text that is no whole number is stored as 0, and 0 or null shows empty.
export function port_number(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}
function port_text(value: unknown): string {
  return value === null || value === undefined || value === 0 ? "" : String(value);
}

// A test button is disabled while its test runs, which takes the focus off it. Enabled again, it
// takes the focus back before the test's message opens, which hands it back to the button once
// closed, as any message does.
function tested(opener: Element | null, setBusy: (busy: boolean) => void): void {
  flushSync(() => setBusy(false));
  if (opener instanceof HTMLElement && opener.isConnected && focus_nowhere()) opener.focus();
}

// A printer's baud field: empty or non-numeric is stored as null.
export function baud_number(text: string): number | null {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? null : n;
}

const inputClass =
  "w-full rounded-xl border border-border bg-background px-4 py-3 text-sm font-medium outline-none focus:border-primary";
const labelClass = "block text-xs font-bold uppercase tracking-wider text-muted-foreground";

function Choice({ active, onClick, children }: { active: boolean; onClick: () => void; children: string }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={cn(
        "flex-1 rounded-xl px-3 py-2 text-xs font-black",
        active ? "bg-primary text-primary-foreground shadow" : "bg-secondary text-muted-foreground",
      )}
    >
      {children}
    </button>
  );
}

function PrinterBox({ title, prefix, ipLabel, ipPlaceholder, listLabel }: { title: string; prefix: "receipt" | "label"; ipLabel?: string; ipPlaceholder?: string; listLabel?: string }) {
  const { obj, set, ports, printers } = useSettingsScreen();
  const mode = obj[`${prefix}_printer_mode`];
  const port = obj[`${prefix}_printer_port`];
  const current = typeof port === "string" ? port : "";
  const names = mode === "SERIAL" ? ports : printers;
  return (
    <div className="space-y-4 rounded-2xl border border-border p-5" data-testid={`${prefix}-printer`}>
      <p className="text-sm font-black">{title}</p>
      <div className="flex gap-2">
        {["USB", "SERIAL", "ETHERNET"].map((m) => (
          <Choice key={m} active={mode === m} onClick={() => set(`${prefix}_printer_mode`, m)}>
            {m}
          </Choice>
        ))}
      </div>
      {mode === "ETHERNET" ? (
        <label className="block space-y-2">
          <span className={labelClass}>{ipLabel ?? "Cihaz Seçimi (Port/IP)"}</span>
          <input className={inputClass} value={current} placeholder={ipPlaceholder} onChange={(e) => set(`${prefix}_printer_port`, e.target.value)} />
        </label>
      ) : (
        <label className="block space-y-2">
          {listLabel && <span className={labelClass}>{listLabel}</span>}
          <select
            className={inputClass}
            aria-label={`${title} port`}
            value={current}
            onChange={(e) => set(`${prefix}_printer_port`, e.target.value)}
          >
            <option value="">Seçiniz...</option>
            {names.map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
            {current !== "" && !ports.includes(current) && !printers.includes(current) && <option value={current}>Manuel: {current}</option>}
          </select>
        </label>
      )}
      {mode === "SERIAL" && (
        <label className="block space-y-2">
          <span className={labelClass}>Baud Rate</span>
          <input
            type="number"
            className={inputClass}
            value={obj[`${prefix}_printer_baud`] === null || obj[`${prefix}_printer_baud`] === undefined ? "" : String(obj[`${prefix}_printer_baud`])}
            onChange={(e) => set(`${prefix}_printer_baud`, baud_number(e.target.value))}
          />
        </label>
      )}
    </div>
  );
}

function ScaleCard() {
  const { obj, set, ports, refreshPorts, save_settings, canSave } = useSettingsScreen();
  const { weight, isConnected } = useScale();
  const [pinging, setPinging] = useState(false);
  const serial = obj.scale_mode === "SERIAL";
  const comPorts = ports.length > 0 ? ports : FALLBACK_COM_PORTS;
  const comPort = String(obj.scale_com_port ?? "");

  const ping = async () => {
    const opener = document.activeElement;
    setPinging(true);
    try {
      const config = {
        mode: obj.scale_mode,
        com_port: obj.scale_com_port,
        baud_rate: obj.scale_baud_rate,
        protocol: obj.scale_protocol,
        ip: obj.scale_ip || "",
        port: obj.scale_port || 5000,
      };
      const answer = await invoke_command<string>("test_scale_connection", { config });
      tested(opener, setPinging);
      void show_success("Terazi Bağlantısı Başarılı", String(answer));
    } catch (error) {
      tested(opener, setPinging);
      void show_error("Terazi Bağlantı Hatası", error_text(error));
    }
  };

  return (
    <Card>
      <CardHeading icon={Scale} title="Hassas Terazi [v1.5.3]" />
      <div className="flex gap-2">
        <Choice active={obj.scale_mode === "SERIAL"} onClick={() => set("scale_mode", "SERIAL")}>
          SERIAL (COM)
        </Choice>
        <Choice active={obj.scale_mode === "ETHERNET"} onClick={() => set("scale_mode", "ETHERNET")}>
          ETHERNET (IP)
        </Choice>
      </div>
      {serial ? (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <div className="space-y-2">
            <div className="flex items-center justify-between">
              <span className={labelClass}>Bağlantı Portu</span>
              <button type="button" title="Portları Yenile" aria-label="Portları Yenile" onClick={() => void refreshPorts()} className="text-muted-foreground hover:text-primary">
                <RefreshCw className="h-4 w-4" />
              </button>
            </div>
            <select aria-label="Bağlantı Portu" className={inputClass} value={comPort} onChange={(e) => set("scale_com_port", e.target.value)}>
              {/* A stored port that is not in the list is shown as it is, not as the list's first entry. */}
              {!comPorts.includes(comPort) && <option value={comPort}>{comPort}</option>}
              {comPorts.map((p) => (
                <option key={p} value={p}>
                  {p}
                </option>
              ))}
            </select>
          </div>
          <label className="block space-y-2">
            <span className={labelClass}>Baud Rate (Hız)</span>
            <select className={inputClass} value={String(obj.scale_baud_rate ?? "")} onChange={(e) => set("scale_baud_rate", parseInt(e.target.value, 10))}>
              {BAUD_RATES.map((b) => (
                <option key={b} value={b}>
                  {b}
                </option>
              ))}
            </select>
          </label>
          <div className="space-y-2 md:col-span-2">
            <span className={labelClass}>Haberleşme Protokolü</span>
            <div className="flex gap-2">
              {SCALE_PROTOCOLS.map((p) => (
                <Choice key={p} active={obj.scale_protocol === p} onClick={() => set("scale_protocol", p)}>
                  {p}
                </Choice>
              ))}
            </div>
          </div>
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <label className="block space-y-2">
            <span className={labelClass}>Cihaz IP Adresi</span>
            <input className={inputClass} value={String(obj.scale_ip ?? "")} placeholder="192.168.1.50" onChange={(e) => set("scale_ip", e.target.value)} />
          </label>
          <label className="block space-y-2">
            <span className={labelClass}>Bağlantı Portu</span>
            <input type="number" className={inputClass} value={port_text(obj.scale_port)} placeholder="5000" onChange={(e) => set("scale_port", port_number(e.target.value))} />
          </label>
        </div>
      )}
      <div className="space-y-4 rounded-2xl bg-secondary p-5">
        <div>
          <p className="text-sm font-black">Terazi Bağlantı Testi & Monitör</p>
          <p className="text-xs font-medium text-muted-foreground">Ayarları kaydettikten sonra canlı veriyi izleyebilirsiniz.</p>
        </div>
        <div className="flex gap-3">
          <button type="button" disabled={!canSave} onClick={() => void save_settings("Terazi Ayarları Uygulandı")} className="flex-1 rounded-xl bg-primary px-4 py-3 text-xs font-black text-primary-foreground disabled:opacity-50">
            ÖNCE UYGULA
          </button>
          <button type="button" disabled={pinging} onClick={() => void ping()} className="flex flex-1 items-center justify-center gap-2 rounded-xl bg-background px-4 py-3 text-xs font-black disabled:opacity-50">
            {pinging && <Loader2 className="h-4 w-4 animate-spin" />}
            PING
          </button>
        </div>
        <div className="flex items-center gap-4 rounded-xl bg-background p-4">
          <span className={cn("h-3 w-3 rounded-full", isConnected ? "animate-pulse bg-emerald-500" : "bg-red-500")} />
          <div className="flex-1">
            <p className="text-[10px] font-bold uppercase text-muted-foreground">Bağlantı Durumu</p>
            <p className="text-xs font-black">{isConnected ? "AKTİF & DİNLENİYOR" : "VERİ BEKLENİYOR"}</p>
          </div>
          <div className="text-right">
            <p className="text-[10px] font-bold uppercase text-muted-foreground">Anlık Ağırlık</p>
            <p className="font-mono text-lg font-black">
              {isConnected ? weight.value.toFixed(3) : "0.000"} {weight.unit}
            </p>
          </div>
          <span className={cn("rounded-xl bg-primary p-2 text-primary-foreground", isConnected && weight.value > 0 && "animate-pulse")}>
            <Scale className="h-5 w-5" />
          </span>
        </div>
      </div>
    </Card>
  );
}

function TerminalCard() {
  const { obj, set, store } = useSettingsScreen();
  const [busy, setBusy] = useState(false);
  const enabled = obj.pos_enabled === true;
  const brand = String(obj.pos_brand ?? "");
  const test = async () => {
    const opener = document.activeElement;
    setBusy(true);
    try {
      // Saved quietly first: the terminal is tested with what the form shows.
      await store(obj);
      const answer = await invoke_command<string>("test_pos_terminal");
      tested(opener, setBusy);
      void show_success("POS Bağlantısı OK", String(answer));
    } catch (error) {
      tested(opener, setBusy);
      void show_error("POS Bağlantı Hatası", error_text(error));
    }
  };
  return (
    <Card>
      <CardHeading icon={CreditCard} title="Banka POS & ÖKC" right={<ActiveToggle label="POS" value={enabled} onChange={(v) => set("pos_enabled", v)} />} />
      <div className={cn("space-y-4", !enabled && "pointer-events-none opacity-40 grayscale")} data-testid="pos-fields">
        <label className="block space-y-2">
          <span className={labelClass}>Terminal Markası</span>
          <select className={inputClass} value={brand} onChange={(e) => set("pos_brand", e.target.value)}>
            {!POS_BRANDS.some((b) => b.value === brand) && <option value={brand}>{brand}</option>}
            {POS_BRANDS.map((b) => (
              <option key={b.value} value={b.value}>
                {b.label}
              </option>
            ))}
          </select>
        </label>
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <label className="block space-y-2">
            <span className={labelClass}>Gateway IP</span>
            <input className={inputClass} value={String(obj.pos_ip ?? "")} placeholder="192.168.1.100" onChange={(e) => set("pos_ip", e.target.value)} />
          </label>
          <label className="block space-y-2">
            <span className={labelClass}>Soket Portu</span>
            <input type="number" className={inputClass} value={port_text(obj.pos_port)} placeholder="4000" onChange={(e) => set("pos_port", port_number(e.target.value))} />
          </label>
        </div>
        <p className="text-xs font-medium text-muted-foreground">POS terminaliniz için GMP3 protokolü aktifleştirilmiştir.</p>
        <button type="button" disabled={busy} onClick={() => void test()} className="flex w-full items-center justify-center gap-2 rounded-xl bg-secondary px-4 py-3 text-xs font-black disabled:opacity-50">
          {busy && <Loader2 className="h-4 w-4 animate-spin" />}
          BAĞLANTIYI TEST ET
        </button>
      </div>
    </Card>
  );
}

export default function HardwareTab() {
  const { save_settings, canSave } = useSettingsScreen();
  return (
    <div className="space-y-6">
      <ScaleCard />
      <Card>
        <CardHeading icon={Printer} title="Termal Yazıcılar" />
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <PrinterBox title="Fiş Yazıcısı (POS)" prefix="receipt" listLabel="Cihaz Seçimi (Port/IP)" ipPlaceholder="192.168.1.100" />
          <PrinterBox title="Raf Etiket Yazıcısı" prefix="label" ipLabel="Yazıcı IP Adresi" />
        </div>
        <button type="button" disabled={!canSave} onClick={() => void save_settings("Yazıcı Ayarları Kaydedildi")} className="w-full rounded-xl bg-secondary px-4 py-3 text-xs font-black disabled:opacity-50">
          YAZICILARI TEST ET & KAYDET
        </button>
      </Card>
      <TerminalCard />
      <SaveButton icon={Zap} disabled={!canSave} onClick={() => void save_settings("Donanım Yapılandırması Kaydedildi")}>
        TÜM DONANIMLARI SENKRONİZE ET
      </SaveButton>
    </div>
  );
}
