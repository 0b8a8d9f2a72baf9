import { describe, expect, it } from "vitest";
import { carry_over, merge_loaded, screen_defaults, type BackupJob, type SettingsObject } from "./settings_object";

function job(id: string, extra: Partial<BackupJob> = {}): BackupJob {
  return { id, target: "GDRIVE", frequency: "DAILY", hour: 2, destination_path: "", is_active: true, last_run: null, cloud_token: null, cloud_refresh_token: null, ...extra };
}

describe("the opening merge", () => {
  it("lets the record's keys win and keeps the defaults the record lacks", () => {
    const merged = merge_loaded(screen_defaults(), { company_name: "Dükkan", tax_id: null, receipt_header: "H", backup_configs: [job("a")] });
    expect(merged.company_name).toBe("Dükkan");
    expect(merged.tax_id).toBeNull();
    expect(merged.receipt_header).toBe("H");
    expect(merged.backup_configs).toHaveLength(1);
    expect(merged.smtp_port).toBe("587");
    expect(merged.onedrive_refresh_token).toBeNull();
    expect(Object.keys(screen_defaults())).toHaveLength(47); // every record key but the jobs, header and footer, and onedrive_refresh_token
  });

  it.each([
    ["null", null, {}],
    ["lacking keys", { cancel_sale: "ESCAPE" }, { cancel_sale: "ESCAPE" }],
    ["holding an extra key", { extra: "X" }, { extra: "X" }],
  ])("fills every shortcut from the defaults when the stored object is %s", (_name, stored, overrides) => {
    const merged = merge_loaded(screen_defaults(), { shortcuts: stored as SettingsObject["shortcuts"] });
    // Written out rather than taken from the defaults: these are the keys a new installation
    // answers to, and no other test holds all six.
    expect(merged.shortcuts).toEqual({
      cancel_sale: "F3",
      complete_payment_cash: "F12",
      complete_payment_card: "F11",
      open_customer_search: "F2",
      clear_basket: "F4",
      focus_barcode: "F1",
      ...overrides,
    });
  });
});

describe("the save carry-over", () => {
  const baseline: SettingsObject = {
    gdrive_refresh_token: null,
    backup_configs: [job("a", { last_run: "2025-03-14T02:00:05+03:00" }), job("b")],
  };
  const fresh: SettingsObject = {
    gdrive_refresh_token: "R2",
    backup_configs: [job("a", { last_run: "2025-03-15T02:00:00+03:00", cloud_token: "T2", cloud_refresh_token: "R2" }), job("b", { last_run: "L" })],
  };

  it("takes the values that others stored while the user left them as loaded", () => {
    const working: SettingsObject = { ...baseline, company_name: "Yeni", backup_configs: baseline.backup_configs!.map((j) => ({ ...j, hour: 5 })) };
    const out = carry_over(working, baseline, fresh);
    expect(out.company_name).toBe("Yeni");
    expect(out.gdrive_refresh_token).toBe("R2");
    expect(out.backup_configs![0]).toMatchObject({ hour: 5, last_run: "2025-03-15T02:00:00+03:00", cloud_token: "T2", cloud_refresh_token: "R2" });
    expect(out.backup_configs![1]).toMatchObject({ hour: 5, last_run: "L" });
  });

  it("keeps what the user changed, a disconnect included, and jobs the fresh read lacks", () => {
    const loaded: SettingsObject = { gdrive_refresh_token: "R1", backup_configs: [job("a", { cloud_token: "T1", cloud_refresh_token: "R1" })] };
    const working: SettingsObject = {
      gdrive_refresh_token: null,
      backup_configs: [job("a", { cloud_token: null, cloud_refresh_token: null }), job("new")],
    };
    const later: SettingsObject = { gdrive_refresh_token: "R1", backup_configs: [job("a", { cloud_token: "T1b", cloud_refresh_token: "R1", last_run: "L" })] };
    const out = carry_over(working, loaded, later);
    expect(out.gdrive_refresh_token).toBeNull();
    expect(out.backup_configs![0]).toMatchObject({ cloud_token: null, cloud_refresh_token: null, last_run: "L" });
    expect(out.backup_configs![1]).toEqual(job("new"));
  });

  it("takes a job's switch from the fresh read unless the user flipped it", () => {
    const loaded: SettingsObject = { backup_configs: [job("a", { is_active: false }), job("b", { is_active: false })] };
    const signedIn: SettingsObject = { backup_configs: [job("a", { is_active: true, cloud_token: "T" }), job("b", { is_active: false })] };
    const working: SettingsObject = { backup_configs: [job("a", { is_active: false }), job("b", { is_active: true })] };
    const out = carry_over(working, loaded, signedIn);
    expect(out.backup_configs!.map((j) => [j.id, j.is_active, j.cloud_token])).toEqual([
      ["a", true, "T"],
      ["b", true, null],
    ]);
  });

  it("drops nothing when the user removed a job that the fresh read still has", () => {
    const out = carry_over({ ...baseline, backup_configs: [baseline.backup_configs![1]] }, baseline, fresh);
    expect(out.backup_configs!.map((j) => j.id)).toEqual(["b"]);
  });
});
