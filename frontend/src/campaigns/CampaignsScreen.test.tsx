import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { install_bridge } from "../common/test_bridge";
import CampaignsScreen from "./CampaignsScreen";

const dialogs = vi.hoisted(() => ({
  show_toast: vi.fn(),
  show_error: vi.fn(() => Promise.resolve({})),
  show_success: vi.fn(() => Promise.resolve({})),
  ask_confirm: vi.fn(),
}));
vi.mock("../shell/dialogs", () => dialogs);

afterEach(cleanup);

describe("the campaign screen's load", () => {
  it("says why the list could not be read and ends the loading", async () => {
    const bridge = install_bridge();
    bridge.answers.set("get_campaigns", () => {
      throw "Invalid column type Null at index: 5, name: start_date";
    });
    render(<CampaignsScreen />);
    await waitFor(() => expect(dialogs.show_error).toHaveBeenCalledWith("Hata", "Kampanyalar yüklenemedi: Invalid column type Null at index: 5, name: start_date"));
    await screen.findByText("Henüz kampanya yok");
    expect(screen.queryByText("Yükleniyor...")).toBeNull();
  });
});
