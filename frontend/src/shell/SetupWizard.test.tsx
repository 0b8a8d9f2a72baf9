import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { make_recovery_key } from "./recovery_key";
import SetupWizard, { BLANK_NAME_TEXT, key_file_failed_text } from "./SetupWizard";
import { DEFAULT_SETTINGS, type Handler, install_page, reset_stores } from "./test_page";

// The first render loads the dialog and animation libraries, which is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const KEY_PATH = "/home/kasa/Belgeler/Tarnik_Kurtarma_Anahtari.txt";

function page(extra: Record<string, Handler> = {}) {
  const saved: Record<string, unknown>[] = [];
  const p = install_page({
    save_reset_token_to_file: () => KEY_PATH,
    save_user: () => "admin",
    get_app_settings: () => ({ ...DEFAULT_SETTINGS, is_first_run: true }),
    save_app_settings: (a) => void saved.push(a.settings as Record<string, unknown>),
    ...extra,
  });
  return { p, saved };
}

async function toSetupForm() {
  fireEvent.click(screen.getByRole("button", { name: /Devam Et/ }));
  fireEvent.click(screen.getByRole("button", { name: /Devam Et/ }));
  fireEvent.click(screen.getByRole("button", { name: /Kuruluma Başla/ }));
  await screen.findByText("Güvenlik Yapılandırması");
}

function typePassword(text: string) {
  fireEvent.change(screen.getByLabelText("Admin Şifresi"), { target: { value: text } });
}

async function finish() {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: /Sistemi Başlat/ }));
  });
}

let alert: ReturnType<typeof vi.fn>;
beforeEach(() => {
  reset_stores();
  alert = vi.fn();
  window.alert = alert as unknown as typeof window.alert;
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the recovery key", () => {
  it("has four groups of four from the 32 symbols, with no I, O, 0 or 1", () => {
    for (let i = 0; i < 200; i++) {
      const key = make_recovery_key();
      expect(key).toMatch(/^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$/);
    }
  });
});

describe("SetupWizard", () => {
  it("starts on the first slide with its dot wide and the key already made", () => {
    page();
    render(<SetupWizard onComplete={() => {}} />);
    expect(screen.getByText("Tarnik'ye Hoş Geldiniz")).toBeTruthy();
    const dots = screen.getAllByTestId("slide-dot");
    expect(dots.map((d) => d.className.includes("w-8 bg-primary"))).toEqual([true, false, false]);
  });

  it("each slide starts with the focus on its forward button, the setup form on the administrator name", async () => {
    page();
    render(<SetupWizard onComplete={() => {}} />);
    for (const label of ["Devam Et", "Devam Et", "Kuruluma Başla"]) {
      const button = screen.getByRole("button", { name: label });
      expect(document.activeElement).toBe(button);
      fireEvent.click(button);
    }
    await screen.findByText("Güvenlik Yapılandırması");
    expect(document.activeElement).toBe(screen.getByLabelText("Admin Kullanıcı Adı"));
  });

  it("a finish with no save pressed writes the file, the user, then the settings, then completes", async () => {
    const { p, saved } = page();
    const onComplete = vi.fn();
    render(<SetupWizard onComplete={onComplete} />);
    await toSetupForm();
    const key = screen.getByTestId("recovery-key").textContent!;
    fireEvent.change(screen.getByLabelText("Admin Kullanıcı Adı"), { target: { value: " patron" } });
    typePassword("    ");
    await finish();
    expect(p.names()).toEqual(["save_reset_token_to_file", "save_user", "get_app_settings", "save_app_settings"]);
    expect(p.calls[0].args).toEqual({ token: key });
    expect(p.calls[1].args).toEqual({
      u: { id: "admin", username: " patron", password_hash: "", full_name: "Sistem Yöneticisi", role_id: "root", branch_id: "main", is_active: true },
      password: "    ",
    });
    expect(saved[0]).toEqual({ ...DEFAULT_SETTINGS, recovery_token: key, is_first_run: false });
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(alert).not.toHaveBeenCalled();
  });

  it("refuses a three-character password and sends nothing", async () => {
    const { p } = page();
    render(<SetupWizard onComplete={() => {}} />);
    await toSetupForm();
    typePassword("abc");
    await finish();
    expect(alert).toHaveBeenCalledWith("Lütfen en az 4 karakterli bir şifre belirleyin.");
    expect(p.names()).toEqual([]);
  });

  it.each([
    ["empty", ""],
    ["blanks only", "   "],
  ])("refuses an administrator name that is %s and sends nothing", async (_name, typed) => {
    const { p } = page();
    render(<SetupWizard onComplete={() => {}} />);
    await toSetupForm();
    fireEvent.change(screen.getByLabelText("Admin Kullanıcı Adı"), { target: { value: typed } });
    typePassword("gizli-1234");
    await finish();
    expect(alert).toHaveBeenCalledWith(BLANK_NAME_TEXT);
    expect(p.names()).toEqual([]);
    expect(screen.getByRole("button", { name: /Sistemi Başlat/ })).toBeTruthy();
  });

  it("after a save press shows the file name and does not write the file again", async () => {
    const { p } = page();
    render(<SetupWizard onComplete={() => {}} />);
    await toSetupForm();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Dosyaya Kaydet" }));
    });
    expect(screen.getByText("Anahtar şuraya kaydedildi: Tarnik_Kurtarma_Anahtari.txt")).toBeTruthy();
    typePassword("gizli1");
    await finish();
    expect(p.names()).toEqual(["save_reset_token_to_file", "save_user", "get_app_settings", "save_app_settings"]);
  });

  it("says so when the key file cannot be written and still finishes without it", async () => {
    const cause = "Dosya oluşturulamadı: Not a directory";
    const { p } = page({ save_reset_token_to_file: () => Promise.reject(cause) });
    const onComplete = vi.fn();
    render(<SetupWizard onComplete={onComplete} />);
    await toSetupForm();
    typePassword("gizli1");
    await finish();
    expect(console.error).toHaveBeenCalledWith("Save error:", cause);
    expect(alert.mock.calls).toEqual([[key_file_failed_text(cause, "finish")]]);
    expect(alert.mock.calls[0][0]).toMatch(/^Kurtarma anahtarı dosyaya kaydedilemedi: Dosya oluşturulamadı: Not a directory\n/);
    expect(p.names()).toEqual(["save_reset_token_to_file", "save_user", "get_app_settings", "save_app_settings"]);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("says so at the save button when the file cannot be written, and the finish tries again", async () => {
    const cause = "Dosya oluşturulamadı: Permission denied";
    let fail = true;
    const { p } = page({ save_reset_token_to_file: () => (fail ? Promise.reject(cause) : KEY_PATH) });
    const onComplete = vi.fn();
    render(<SetupWizard onComplete={onComplete} />);
    await toSetupForm();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Dosyaya Kaydet" }));
    });
    expect(alert.mock.calls).toEqual([[key_file_failed_text(cause, "button")]]);
    expect(screen.queryByText(/Anahtar şuraya kaydedildi/)).toBeNull();
    fail = false;
    typePassword("gizli1");
    await finish();
    expect(p.names()).toEqual(["save_reset_token_to_file", "save_reset_token_to_file", "save_user", "get_app_settings", "save_app_settings"]);
    expect(alert).toHaveBeenCalledTimes(1);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("a failed settings save alerts, keeps the form, and the retry uses the same key", async () => {
    let fail = true;
    const { p, saved } = page({
      save_app_settings: (a) => {
        if (fail) throw "database is locked";
        saved.push(a.settings as Record<string, unknown>);
      },
    });
    const onComplete = vi.fn();
    render(<SetupWizard onComplete={onComplete} />);
    await toSetupForm();
    const key = screen.getByTestId("recovery-key").textContent!;
    typePassword("gizli1");
    await finish();
    expect(alert).toHaveBeenCalledWith("Kurulum tamamlanırken bir hata oluştu: database is locked");
    expect(console.error).toHaveBeenCalledWith("Setup completion error:", "database is locked");
    expect(onComplete).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Sistemi Başlat" })).toHaveProperty("disabled", false);
    fail = false;
    await finish();
    expect(p.names()).toEqual([
      "save_reset_token_to_file",
      "save_user",
      "get_app_settings",
      "save_app_settings",
      "save_user",
      "get_app_settings",
      "save_app_settings",
    ]);
    expect(saved[0].recovery_token).toBe(key);
    expect(screen.getByTestId("recovery-key").textContent).toBe(key);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("never writes the key or the password to the console", async () => {
    page({ save_user: () => Promise.reject("UNIQUE constraint failed: users.username") });
    const log = vi.spyOn(console, "log");
    render(<SetupWizard onComplete={() => {}} />);
    await toSetupForm();
    const key = screen.getByTestId("recovery-key").textContent!;
    typePassword("çok-gizli");
    await finish();
    const written = JSON.stringify([vi.mocked(console.error).mock.calls, log.mock.calls]);
    expect(written).not.toContain(key);
    expect(written).not.toContain("çok-gizli");
  });
});
