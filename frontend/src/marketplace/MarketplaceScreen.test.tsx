import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { install_page, reset_stores } from "../shell/test_page";
import MarketplaceScreen from "./MarketplaceScreen";
import type { MarketplaceConfig } from "./marketplace_logic";

vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  cleanup();
  reset_stores();
  vi.restoreAllMocks();
});

async function click(el: HTMLElement) {
  await act(async () => {
    fireEvent.click(el);
    await new Promise((r) => setTimeout(r, 0));
  });
}

function card(name: string) {
  return within(screen.getByRole("listitem", { name }));
}

describe("MarketplaceScreen", () => {
  it("saves Trendyol through the dialog, copies it for the order check and shows the card as active", async () => {
    let rows: MarketplaceConfig[] = [];
    let settings: Record<string, unknown> = { company_name: "Dükkan", marketplace_trendyol_api: null, marketplace_trendyol_secret: null };
    const page = install_page({
      get_marketplace_configs: () => rows,
      save_marketplace_config: (a) => {
        rows = [{ ...(a.config as MarketplaceConfig), id: "R1" }];
        return null;
      },
      get_app_settings: () => settings,
      save_app_settings: (a) => {
        settings = a.settings as Record<string, unknown>;
        return null;
      },
    });
    render(<MarketplaceScreen />);
    await screen.findAllByText("BAĞLI DEĞİL");
    expect(screen.getAllByTestId("figure-value").map((e) => e.textContent)).toEqual(["0", "3", "0"]);
    expect(card("Trendyol").queryByRole("button", { name: "Senkronize Et" })).toBeNull();

    await click(card("Trendyol").getByRole("button", { name: "Bağlantı Kur" }));
    const dialog = within(screen.getByRole("dialog", { name: "TRENDYOL Bağlantısı" }));
    fireEvent.change(dialog.getByLabelText("API KEY (ÜYE NO / SATICI ID)"), { target: { value: "112233" } });
    fireEvent.change(dialog.getByLabelText("API SECRET (ŞİFRE / ANAHTAR)"), { target: { value: "c2VjcmV0" } });
    await click(dialog.getByRole("button", { name: "BAĞLANTIYI KAYDET" }));

    await card("Trendyol").findByText("AKTİF");
    expect(card("Trendyol").getByText("Son Senkronizasyon: Bağlı Değil")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(page.calls.find((c) => c.cmd === "save_marketplace_config")?.args).toEqual({
      config: { id: "", platform: "TRENDYOL", api_key: "112233", api_secret: "c2VjcmV0", is_active: true, last_sync: null },
    });
    expect(settings).toEqual({ company_name: "Dükkan", marketplace_trendyol_api: "112233", marketplace_trendyol_secret: "c2VjcmV0" });
    expect(screen.getAllByTestId("figure-value")[0].textContent).toBe("1");

    // Editing again fills the fields from the row and saves under its id.
    await click(card("Trendyol").getByRole("button", { name: "Düzenle" }));
    const again = within(screen.getByRole("dialog", { name: "TRENDYOL Bağlantısı" }));
    expect(again.getByLabelText("API KEY (ÜYE NO / SATICI ID)")).toHaveProperty("value", "112233");
    fireEvent.change(again.getByLabelText("API SECRET (ŞİFRE / ANAHTAR)"), { target: { value: "" } });
    await click(again.getByRole("button", { name: "BAĞLANTIYI KAYDET" }));
    const saves = page.calls.filter((c) => c.cmd === "save_marketplace_config");
    expect(saves[1].args.config).toMatchObject({ id: "R1", api_secret: null });
  });

  it("reloads the list after a finished check and leaves the page as it was after a refused one", async () => {
    let refuse = false;
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const page = install_page({
      get_marketplace_configs: () => [{ id: "R1", platform: "HEPSIBURADA", api_key: "1", api_secret: null, is_active: false, last_sync: null }],
      sync_marketplaces: () => {
        if (refuse) throw "Pazaryeri modülü aktif değil.";
        return "Pazaryeri senkronizasyonu başarıyla tamamlandı.";
      },
    });
    render(<MarketplaceScreen />);
    await card("Hepsiburada").findByText("PASİF");
    const loads = () => page.calls.filter((c) => c.cmd === "get_marketplace_configs").length;

    await click(card("Hepsiburada").getByRole("button", { name: "Senkronize Et" }));
    expect(page.calls.find((c) => c.cmd === "sync_marketplaces")?.args).toEqual({});
    expect(loads()).toBe(2);

    refuse = true;
    await click(screen.getByRole("button", { name: "TÜMÜNÜ SENKRONİZE ET" }));
    expect(loads()).toBe(2);
    expect(error.mock.calls.at(-1)?.[1]).toBe("Pazaryeri modülü aktif değil.");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(card("Hepsiburada").getByRole("button", { name: "Senkronize Et" })).toHaveProperty("disabled", false);
  });
});
