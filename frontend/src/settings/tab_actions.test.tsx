import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import Swal from "sweetalert2";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CommandArgs } from "../shell/ipc";
import { MAX_LOGO_BYTES, upload_logo } from "./CompanyTab";
import SettingsScreen from "./SettingsScreen";
import type { SettingsObject } from "./settings_object";

window.matchMedia ??= ((query: string) =>
  ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList);

afterEach(() => {
  cleanup();
  Swal.close();
  vi.restoreAllMocks();
});

describe("upload_logo", () => {
  it.each([
    ["exactly one megabyte is taken", MAX_LOGO_BYTES, true],
    ["one byte more is refused", MAX_LOGO_BYTES + 1, false],
  ])("%s", async (_name, size, taken) => {
    const set = vi.fn();
    upload_logo(new File([new Uint8Array(size)], "logo.png", { type: "image/png" }), set);
    if (taken) {
      await waitFor(() => expect(set).toHaveBeenCalledTimes(1));
      expect(String(set.mock.calls[0][0])).toMatch(/^data:image\/png;base64,/);
    } else {
      await waitFor(() => expect(Swal.getTitle()?.textContent).toBe("Dosya Çok Büyük"));
      expect(Swal.getHtmlContainer()?.textContent).toBe("Lütfen 1MB'dan küçük bir logo seçin.");
      expect(set).not.toHaveBeenCalled();
    }
  });

  it("does nothing when the picker was cancelled", () => {
    const set = vi.fn();
    upload_logo(undefined, set);
    expect(set).not.toHaveBeenCalled();
    expect(Swal.isVisible()).toBe(false);
  });
});

describe("the cloud disconnect", () => {
  it("stores the cleared tokens although the fresh read still holds them, and keeps the scheduler's last run", async () => {
    let stored: SettingsObject = {
      gdrive_refresh_token: "R1",
      backup_configs: [
        { id: "g1", target: "GDRIVE", frequency: "DAILY", hour: 2, destination_path: "", cloud_token: "T1", cloud_refresh_token: "R1", last_run: null, is_active: true },
        { id: "l1", target: "LOCAL", frequency: "DAILY", hour: 3, destination_path: "", cloud_token: "", last_run: null, is_active: true },
      ],
    };
    const saves: SettingsObject[] = [];
    window.__tarnik_ipc = {
      async invoke(cmd: string, args: CommandArgs) {
        if (cmd === "get_app_settings") return structuredClone(stored);
        if (cmd === "save_app_settings") {
          stored = structuredClone(args.settings as SettingsObject);
          saves.push(stored);
          return null;
        }
        throw `Command ${cmd} not found`;
      },
      registerCallback: () => 1,
      unregisterCallback: () => {},
      unregisterListener: () => {},
    };
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<SettingsScreen initialActiveTab="backups" />);
    const disconnect = await screen.findByRole("button", { name: "BAĞLANTIYI KES" });
    await waitFor(() => expect((disconnect as HTMLButtonElement).disabled).toBe(false));
    // The scheduler ran the job meanwhile.
    stored = { ...stored, backup_configs: stored.backup_configs!.map((j) => ({ ...j, last_run: "2025-03-14T02:00:05+03:00" })) };
    fireEvent.click(disconnect);
    expect(confirm).toHaveBeenCalledWith("GDRIVE hesabınızın bağlantısını kesmek istediğinize emin misiniz?");
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0].gdrive_refresh_token).toBeNull();
    expect(saves[0].backup_configs![0]).toMatchObject({ cloud_token: null, cloud_refresh_token: null, last_run: "2025-03-14T02:00:05+03:00" });
    expect(saves[0].backup_configs![1]).toMatchObject({ cloud_token: "", last_run: "2025-03-14T02:00:05+03:00" });
    await waitFor(() => expect(Swal.getTitle()?.textContent).toBe("Bağlantı Kesildi"));
    expect(Swal.getHtmlContainer()?.textContent).toBe("GDRIVE hesabı sistemden kaldırıldı.");
    // The open dialog hides the page from the accessibility tree, so the button is found by its text.
    await screen.findByText("HESABI BAĞLA");
  });

  it("sends nothing when the question is cancelled", async () => {
    const calls: string[] = [];
    window.__tarnik_ipc = {
      async invoke(cmd: string) {
        calls.push(cmd);
        if (cmd === "get_app_settings")
          return { gdrive_refresh_token: "R1", backup_configs: [{ id: "g1", target: "GDRIVE", frequency: "DAILY", hour: 2, destination_path: "", is_active: true }] };
        if (cmd === "save_app_settings") return null;
        throw `Command ${cmd} not found`;
      },
      registerCallback: () => 1,
      unregisterCallback: () => {},
      unregisterListener: () => {},
    };
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    render(<SettingsScreen initialActiveTab="backups" />);
    const disconnect = await screen.findByRole("button", { name: "BAĞLANTIYI KES" });
    await waitFor(() => expect((disconnect as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(disconnect);
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(calls.filter((c) => c === "save_app_settings" || c === "get_app_settings")).toEqual(["get_app_settings"]);
    // A later click that is confirmed: whatever the cancelled one sent would come before its
    // dialog, and only its own save may be there.
    confirm.mockReturnValue(true);
    fireEvent.click(disconnect);
    await waitFor(() => expect(Swal.getTitle()?.textContent).toBe("Bağlantı Kesildi"));
    expect(calls.filter((c) => c === "save_app_settings")).toEqual(["save_app_settings"]);
  });
});

describe("the update check", () => {
  function installUpdater(update: unknown) {
    const calls: string[] = [];
    window.__tarnik_ipc = {
      async invoke(cmd: string) {
        calls.push(cmd);
        if (cmd === "get_app_settings") return {};
        if (cmd === "plugin:updater|check") {
          if (update instanceof Error) throw update.message;
          return update;
        }
        throw `Command ${cmd} not found`;
      },
      registerCallback: () => 1,
      unregisterCallback: () => {},
      unregisterListener: () => {},
    };
    return calls;
  }

  it.each([
    ["no update", null, "Sistem Güncel", "Şu anda en güncel sürümü (v1.5.9) kullanıyorsunuz."],
    ["an update", { version: "1.6.0", rid: 1 }, "Yeni Güncelleme Bulundu!", "v1.6.0 sürümü mevcut. Şimdi indirip yüklemek ister misiniz? Verileriniz silinmeyecektir."],
    ["a failing server", new Error("zaman aşımı"), "Güncelleme Hatası", "Güncelleme sunucusuna bağlanılamadı. zaman aşımı"],
  ])("with %s shows its dialog and installs nothing", async (_name, update, title, text) => {
    const calls = installUpdater(update);
    render(<SettingsScreen initialActiveTab="backups" />);
    fireEvent.click(await screen.findByText("Güncelleme"));
    await waitFor(() => expect(Swal.getTitle()?.textContent).toBe(title));
    expect(Swal.getHtmlContainer()?.textContent).toBe(text);
    // The dialog is the check's last step; the offer's answer is read once the dialog closes.
    if (title === "Yeni Güncelleme Bulundu!") {
      Swal.clickCancel();
      await waitFor(() => expect(Swal.isVisible()).toBe(false));
    }
    expect(calls).not.toContain("plugin:updater|download_and_install");
    expect(calls).not.toContain("plugin:process|restart");
  });
});
