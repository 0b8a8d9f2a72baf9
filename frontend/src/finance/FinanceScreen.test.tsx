import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge, type TableBridge } from "../common/test_bridge";
import { dialogs } from "../common/test_support";
import FinanceScreen from "./FinanceScreen";

vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);

let bridge: TableBridge;

beforeEach(() => {
  vi.clearAllMocks();
  bridge = install_bridge();
  bridge.answers.set("get_expense_categories", () => []);
  bridge.answers.set("get_expenses", () => [{ id: "E1", branch_id: "main", category: "Kira", amount: 200, description: "Mart", date: "2024-03-01T00:00:00.000Z" }]);
  bridge.answers.set("get_transaction_history", () => ({ total: 0, rows: [] }));
  bridge.answers.set("get_daily_summary", () => ({ total_revenue: 500, transaction_count: 1, average_ticket: 500 }));
});

afterEach(cleanup);

const cardValue = (title: string) => screen.getByText(title).nextElementSibling?.textContent;

describe("the finance screen's load", () => {
  it("keeps the figures it had when one of the three loads fails, and says why", async () => {
    render(<FinanceScreen />);
    await screen.findByText("Mart");
    expect(cardValue("Satış Geliri (Bugün)")).toBe("500,00 TL");
    expect(cardValue("Net Kâr / Zarar")).toBe("300,00 TL");

    bridge.answers.set("get_daily_summary", () => ({ total_revenue: 900 }));
    bridge.answers.set("get_transaction_history", () => {
      throw "disk I/O error";
    });
    fireEvent.click(screen.getByRole("button", { name: "Yenile" }));
    await waitFor(() => expect(dialogs.show_error).toHaveBeenCalledWith("Hata", "Finansal veriler yüklenemedi: disk I/O error"));
    await screen.findByText("Mart");
    expect(cardValue("Satış Geliri (Bugün)")).toBe("500,00 TL");
    expect(cardValue("Toplam Gider")).toBe("200,00 TL");
  });

  it("counts a summary without revenue as zero", async () => {
    bridge.answers.set("get_daily_summary", () => ({}));
    render(<FinanceScreen />);
    await screen.findByText("Mart");
    expect(cardValue("Satış Geliri (Bugün)")).toBe("0,00 TL");
    expect(cardValue("Net Kâr / Zarar")).toBe("-200,00 TL");
  });
});
