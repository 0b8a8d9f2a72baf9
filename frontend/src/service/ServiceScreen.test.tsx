import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import Swal from "sweetalert2";
import { afterEach, describe, expect, it, vi } from "vitest";
import { install_page, reset_stores } from "../shell/test_page";
import ServiceScreen from "./ServiceScreen";
import { new_order, type ServiceOrder } from "./service_logic";

vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  cleanup();
  Swal.close();
  reset_stores();
  vi.restoreAllMocks();
});

const order = (over: Partial<ServiceOrder>): ServiceOrder => ({ ...new_order(new Date("2025-03-14T07:30:00.000Z")), branch_id: "main", customer_id: "C1", ...over });

const orders = [
  order({ id: "01JQAAAAAAAAAAAAAAAAAAAAA1", device_info: '{"plate":"34 ABC 123","model":"Egea"}', issue_description: "Fren sesi", estimated_cost: 1500 }),
  order({ id: "01JQAAAAAAAAAAAAAAAAAAAAA2", customer_id: "GONE", device_info: "not json", status: "CANCELLED" }),
  order({ id: "01JQAAAAAAAAAAAAAAAAAAAAA3", device_info: '{"brand":"Lenovo","serial":"SN-42","password":"gizli"}', status: "COMPLETED" }),
];

function counters() {
  return screen.getAllByTestId("counter-value").map((e) => e.textContent);
}

describe("ServiceScreen", () => {
  it("shows each row's number, customer, device and cost, and filters without changing the counters", async () => {
    install_page({
      get_service_orders: () => orders,
      get_customers: () => [{ id: "C1", branch_id: "main", kind: "INDIVIDUAL", name: "Ayşe Demir", balance: 0, risk_limit: 0 }],
      get_app_settings: () => ({ business_sector: "AUTO" }),
    });
    render(<ServiceScreen />);
    await screen.findByText("# AAAAAAA1");
    expect(screen.getByText("AUTO SEKTÖRÜ GÖRÜNÜMÜ")).toBeTruthy();
    const [car, cancelled] = screen.getAllByTestId("service-row").map((r) => within(r));
    expect(car.getByText("Ayşe Demir")).toBeTruthy();
    expect(car.getByTestId("device-title").textContent).toBe("34 ABC 123");
    expect(car.getByText('"Fren sesi"')).toBeTruthy();
    expect(car.getByText("İŞLEM BEKLİYOR")).toBeTruthy();
    expect(car.getByText("₺1500.00")).toBeTruthy();
    expect(cancelled.getByText("Bilinmeyen Müşteri")).toBeTruthy();
    expect(cancelled.getByTestId("device-title").textContent).toBe("Bilinmiyor");
    expect(cancelled.getByText("İPTAL EDİLDİ")).toBeTruthy();
    expect(counters()).toEqual(["1", "0", "1"]);

    const search = screen.getByPlaceholderText("İş emri no, müşteri, plaka veya cihaz seri no ara...");
    fireEvent.change(search, { target: { value: "sn-42" } });
    expect(screen.getAllByTestId("service-row")).toHaveLength(1);
    expect(counters()).toEqual(["1", "0", "1"]);
    fireEvent.change(search, { target: { value: "gizli" } });
    expect(screen.getByText("HERHANGİ BİR KAYIT YOK")).toBeTruthy();
    expect(screen.getByText("Arama kriterlerinize uygun iş emri bulunamadı.")).toBeTruthy();

    fireEvent.change(search, { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Tamamlanan" }));
    expect(screen.getAllByTestId("service-row")).toHaveLength(1);
    expect(screen.getByText("TESLİM EDİLDİ")).toBeTruthy();
  });

  it("reports a failed load with its message, under the general sector", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    install_page({
      get_service_orders: () => orders,
      get_customers: () => [],
      get_app_settings: () => {
        throw "disk I/O error";
      },
    });
    await act(async () => {
      render(<ServiceScreen />);
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(Swal.getTitle()!.textContent).toBe("Hata");
    expect(Swal.getHtmlContainer()!.textContent).toBe("Veriler yüklenirken bir hata oluştu.");
    expect(screen.getByText("GENEL SEKTÖRÜ GÖRÜNÜMÜ")).toBeTruthy();
  });
});
