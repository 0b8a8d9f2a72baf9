import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { install_bridge } from "../common/test_bridge";
import { dialogs } from "../common/test_support";
import CampaignsScreen from "./CampaignsScreen";

vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);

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
