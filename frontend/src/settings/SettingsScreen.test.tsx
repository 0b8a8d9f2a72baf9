import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import Swal from "sweetalert2";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import indexHtml from "../../index.html?raw";
import type { CommandArgs } from "../shell/ipc";
import SettingsScreen, { LOAD_FAILED_TEXT } from "./SettingsScreen";
import type { SettingsObject } from "./settings_object";

// A stand-in for the native side that keeps one stored record, as get/save_app_settings do.
function installNative(stored: SettingsObject | null) {
  const native = { stored, saves: [] as SettingsObject[], calls: [] as string[] };
  window.__tarnik_ipc = {
    async invoke(cmd: string, args: CommandArgs) {
      native.calls.push(cmd);
      if (cmd === "get_app_settings") {
        if (!native.stored) throw "Ayarlar okunamadı: disk hatası";
        return structuredClone(native.stored);
      }
      if (cmd === "save_app_settings") {
        const s = structuredClone(args.settings as SettingsObject);
        native.saves.push(s);
        native.stored = s;
        return null;
      }
      throw `Command ${cmd} not found`;
    },
    registerCallback: () => 1,
    unregisterCallback: () => {},
    unregisterListener: () => {},
  };
  return native;
}

const record = (): SettingsObject => ({
  company_name: "Dükkan",
  tax_id: null,
  vat_included: false,
  recovery_token: "KURTARMA",
  receipt_header: "BAŞLIK",
  receipt_footer: null,
  shortcuts: null,
  gdrive_refresh_token: null,
  backup_configs: [
    { id: "j1", target: "GDRIVE", frequency: "DAILY", hour: 2, destination_path: "", cloud_token: null, cloud_refresh_token: null, last_run: null, is_active: true },
  ],
});

// jsdom has no media queries; the dialog library asks one for reduced motion.
window.matchMedia ??= ((query: string) =>
  ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList);

afterEach(() => {
  cleanup();
  Swal.close();
});

describe("SettingsScreen load and save", () => {
  it("disables saving with a message after a failed load and sends no save", async () => {
    const native = installNative(null);
    render(<SettingsScreen initialActiveTab="company" />);
    expect((await screen.findByRole("alert")).textContent).toContain(LOAD_FAILED_TEXT);
    expect(screen.getByRole("alert").textContent).toContain("Ayarlar okunamadı: disk hatası");
    const save = screen.getByRole("button", { name: /DEĞİŞİKLİKLERİ KAYDET/ });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(save);
    fireEvent.click(screen.getByRole("button", { name: /Modül Yönetimi/ }));
    expect((screen.getByRole("button", { name: /DEĞİŞİKLİKLERİ UYGULA/ }) as HTMLButtonElement).disabled).toBe(true);
    expect(native.calls).not.toContain("save_app_settings");
  });

  it("keeps save disabled until the record has arrived", async () => {
    installNative(record());
    render(<SettingsScreen initialActiveTab="company" />);
    expect((screen.getByRole("button", { name: /DEĞİŞİKLİKLERİ KAYDET/ }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect((screen.getByRole("button", { name: /DEĞİŞİKLİKLERİ KAYDET/ }) as HTMLButtonElement).disabled).toBe(false));
  });

  it("saves the user's edit with every loaded key and carries over what the background stored meanwhile", async () => {
    const native = installNative(record());
    render(<SettingsScreen initialActiveTab="company" />);
    const name = await screen.findByDisplayValue("Dükkan");
    // The cloud sign-in and the scheduler store their values while the screen is open.
    native.stored!.gdrive_refresh_token = "YENİ-YENİLEME";
    native.stored!.backup_configs![0] = { ...native.stored!.backup_configs![0], cloud_token: "ERİŞİM", cloud_refresh_token: "YENİ-YENİLEME", last_run: "2025-03-14T02:00:05+03:00" };
    fireEvent.change(name, { target: { value: "Yeni Ad" } });
    fireEvent.click(screen.getByRole("button", { name: /DEĞİŞİKLİKLERİ KAYDET/ }));
    await waitFor(() => expect(native.saves).toHaveLength(1));
    const sent = native.saves[0];
    expect(sent).toMatchObject({
      company_name: "Yeni Ad",
      tax_id: null,
      vat_included: false,
      recovery_token: "KURTARMA",
      receipt_header: "BAŞLIK",
      receipt_footer: null,
      onedrive_refresh_token: null,
      gdrive_refresh_token: "YENİ-YENİLEME",
    });
    expect(sent.backup_configs![0]).toMatchObject({ cloud_token: "ERİŞİM", cloud_refresh_token: "YENİ-YENİLEME", last_run: "2025-03-14T02:00:05+03:00" });
    expect(Object.keys(sent.shortcuts!)).toHaveLength(6);
    await waitFor(() => expect(Swal.getTitle()?.textContent).toBe("Firma Bilgileri Kaydedildi"));
    expect(Swal.getHtmlContainer()?.textContent).toBe("Yapılan değişiklikler başarıyla uygulandı.");
  });

  it("shows the save's error text and keeps the edits", async () => {
    const native = installNative(record());
    render(<SettingsScreen initialActiveTab="company" />);
    const name = await screen.findByDisplayValue("Dükkan");
    const invoke = window.__tarnik_ipc.invoke;
    window.__tarnik_ipc = { ...window.__tarnik_ipc, invoke: (cmd, args) => (cmd === "save_app_settings" ? Promise.reject("disk dolu") : invoke(cmd, args)) };
    fireEvent.change(name, { target: { value: "Yeni Ad" } });
    fireEvent.click(screen.getByRole("button", { name: /DEĞİŞİKLİKLERİ KAYDET/ }));
    await waitFor(() => expect(Swal.getTitle()?.textContent).toBe("Sistem Hatası"));
    expect(Swal.getHtmlContainer()?.textContent).toBe("Ayarlar kaydedilemedi. disk dolu");
    screen.getByDisplayValue("Yeni Ad");
    expect(native.saves).toHaveLength(0);
  });

  it("opens on the company tab when asked for a tab that does not exist", async () => {
    installNative(record());
    render(<SettingsScreen initialActiveTab="nope" />);
    expect(screen.getByRole("button", { name: /Firma Bilgileri/ }).getAttribute("aria-current")).toBe("page");
    await screen.findByDisplayValue("Dükkan");
  });
});

describe("ShortcutKeyField", () => {
  beforeAll(() => {
    // The page's own key blocker, taken from index.html, runs first as in the real page.
    const script = /<script>([\s\S]*?)<\/script>/.exec(indexHtml)![1];
    new Function(script)();
  });

  it.each([
    ["F1", "F1"],
    ["F3", "F3"],
    ["F11", "F11"],
    ["F12", "F12"],
    ["F24", "F24"],
    ["Insert", "INSERT"],
    ["Pause", "PAUSE"],
    ["PageUp", "PAGEUP"],
    ["PageDown", "PAGEDOWN"],
  ])("records the key %s as %s", async (key, stored) => {
    const native = installNative(record());
    render(<SettingsScreen initialActiveTab="shortcuts" />);
    await waitFor(() => expect((screen.getByRole("button", { name: /KISAYOLLARI KAYDET/ }) as HTMLButtonElement).disabled).toBe(false));
    const field = screen.getByRole("button", { name: "Sepeti Temizle" });
    expect(field.textContent).toContain("F4");
    fireEvent.click(field);
    expect(field.textContent).toContain("TUŞA BASIN...");
    field.focus();
    act(() => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    });
    expect(field.textContent).toContain(stored);
    // Not listening any more: the next press changes nothing.
    fireEvent.keyDown(field, { key: "F9" });
    expect(field.textContent).toContain(stored);
    fireEvent.click(screen.getByRole("button", { name: /KISAYOLLARI KAYDET/ }));
    await waitFor(() => expect(native.saves).toHaveLength(1));
    expect(native.saves[0].shortcuts).toMatchObject({ clear_basket: stored, cancel_sale: "F3", focus_barcode: "F1" });
  });

  // Every key that types or edits text, or that a scanner sends: the field keeps listening and says
  // why; the next function key is taken.
  it.each([
    ["a", {}],
    ["Q", {}],
    ["Ş", {}],
    ["-", {}],
    ["Escape", {}],
    ["Delete", {}],
    ["Backspace", {}],
    ["Home", {}],
    ["ArrowUp", {}],
    ["Insert", { location: 3 }],
    ["PageUp", { location: 3 }],
    ["PageDown", { location: 3 }],
    ["F5", { shiftKey: true }],
    ["Enter", {}],
    ["Tab", {}],
    [" ", {}],
    ["8", {}],
    ["Shift", { shiftKey: true }],
    ["B", { shiftKey: true }],
    ["Control", { ctrlKey: true }],
    ["b", { ctrlKey: true }],
    ["AltGraph", {}],
    ["CapsLock", {}],
    ["Dead", {}],
    ["Unidentified", {}],
  ])("takes no %s %o and goes on listening", async (key, modifiers) => {
    const native = installNative(record());
    render(<SettingsScreen initialActiveTab="shortcuts" />);
    await waitFor(() => expect((screen.getByRole("button", { name: /KISAYOLLARI KAYDET/ }) as HTMLButtonElement).disabled).toBe(false));
    const field = screen.getByRole("button", { name: "Sepeti Temizle" });
    fireEvent.click(field);
    field.focus();
    let press!: KeyboardEvent;
    act(() => {
      press = new KeyboardEvent("keydown", { key, ...modifiers, bubbles: true, cancelable: true });
      field.dispatchEvent(press);
    });
    expect(press.defaultPrevented).toBe(true);
    expect(field.textContent).toBe("TUŞA BASIN...");
    expect(screen.getByText("Bu tuş barkod okuyucuyla çakışır; başka bir tuşa basın.")).toBeTruthy();
    expect(screen.getByText("Bu tuş barkod okuyucuyla çakışır; başka bir tuşa basın.").id).toBe(field.getAttribute("aria-describedby"));
    act(() => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "F9", bubbles: true, cancelable: true }));
    });
    expect(field.textContent).toBe("F9");
    expect(screen.queryByText("Bu tuş barkod okuyucuyla çakışır; başka bir tuşa basın.")).toBeNull();
    expect(field.getAttribute("aria-describedby")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /KISAYOLLARI KAYDET/ }));
    await waitFor(() => expect(native.saves).toHaveLength(1));
    expect(native.saves[0].shortcuts).toMatchObject({ clear_basket: "F9" });
  });

  it("says the refusal under a stored key of another kind until a new key is taken, listening included", async () => {
    installNative({ ...record(), shortcuts: { cancel_sale: "SHIFT", complete_payment_cash: "8", complete_payment_card: "F11", open_customer_search: "Q", clear_basket: "PAGEDOWN", focus_barcode: "ESCAPE" } });
    render(<SettingsScreen initialActiveTab="shortcuts" />);
    const CLASH = "Bu tuş barkod okuyucuyla çakışır; başka bir tuşa basın.";
    const notes = async (label: string) => {
      const id = (await screen.findByRole("button", { name: label })).getAttribute("aria-describedby");
      return id ? document.getElementById(id)!.textContent : null;
    };
    await waitFor(async () => expect(await notes("Satış İptal / Temizle")).toBe(CLASH));
    expect(await notes("Nakit Ödeme Tamamla")).toBe(CLASH);
    expect(await notes("Müşteri Arama")).toBe(CLASH);
    expect(await notes("Barkod Girişine Odaklan")).toBe(CLASH);
    expect(await notes("Kredi Kartı Ödeme Tamamla")).toBeNull();
    expect(await notes("Sepeti Temizle")).toBeNull();
    // Listening, and after a refused press, the line stays; a key taken ends it.
    const field = screen.getByRole("button", { name: "Müşteri Arama" });
    fireEvent.click(field);
    field.focus();
    expect(await notes("Müşteri Arama")).toBe(CLASH);
    act(() => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "m", bubbles: true, cancelable: true }));
    });
    expect(field.textContent).toBe("TUŞA BASIN...");
    expect(await notes("Müşteri Arama")).toBe(CLASH);
    act(() => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "F2", bubbles: true, cancelable: true }));
    });
    expect(field.textContent).toBe("F2");
    expect(await notes("Müşteri Arama")).toBeNull();
  });
});
