import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import Swal from "sweetalert2";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_page, type FakePage } from "../shell/test_page";
import ServiceOrderForm from "./ServiceOrderForm";
import type { ServiceOrder } from "./service_logic";

vi.setConfig({ testTimeout: 20_000 });

let page: FakePage;
beforeEach(() => {
  page = install_page({
    get_customers: () => [{ id: "C1", branch_id: "main", kind: "INDIVIDUAL", name: "Ayşe Demir", balance: 0, risk_limit: 0 }],
    get_service_categories: () => [{ id: "k1", name: "Bakım", sector: "AUTO" }],
  });
});
afterEach(() => {
  cleanup();
  Swal.close();
});

function type(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

async function click(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
    await new Promise((r) => setTimeout(r, 0));
  });
}

const stored: ServiceOrder = {
  id: "01JQ8ZK3ABCDEFGH12345678",
  branch_id: "main",
  customer_id: "C1",
  category_id: "k1",
  device_info: '{"brand":"Lenovo","plate":"06 XY 99","password":"eski"}',
  issue_description: "Açılmıyor",
  solution_notes: null,
  status: "IN_PROGRESS",
  estimated_cost: 1500,
  final_cost: 1400,
  created_at: "2025-03-14T07:30:00.000Z",
  updated_at: "2025-03-14T07:30:00.000Z",
};

describe("ServiceOrderForm", () => {
  it("sends a new car order with only its plate as the eight keys in order, and no category when none is chosen", async () => {
    const onSave = vi.fn(async () => {});
    const onClose = vi.fn();
    render(<ServiceOrderForm open order={null} sector="AUTO" onClose={onClose} onSave={onSave} />);
    await screen.findByRole("option", { name: "Ayşe Demir" });
    expect(page.calls.find((c) => c.cmd === "get_service_categories")?.args).toEqual({ sector: "AUTO" });
    expect(screen.getByText("AUTO AYARINDA FORMLAR YÜKLENDİ")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Müşteri Seçimi"), { target: { value: "C1" } });
    type("Plaka No", "34 ABC 123");
    type("Müşteri Şikayeti", "Fren sesi");
    type("Tahmini Maliyet", "1500");
    await click("KAYDET VE OLUŞTUR");
    expect(onSave).toHaveBeenCalledTimes(1);
    const sent = (onSave.mock.calls[0] as unknown as [ServiceOrder])[0];
    expect(sent.device_info).toBe('{"brand":"","model":"","serial":"","plate":"34 ABC 123","km":"","chassis":"","device_type":"","password":""}');
    expect(sent).toMatchObject({ id: "", branch_id: "default_branch", customer_id: "C1", category_id: "", status: "PENDING", estimated_cost: 1500, final_cost: 0, issue_description: "Fren sesi" });
    expect(onClose).toHaveBeenCalled();
  });

  it("edits a PC order showing its password again, keeping the plate it does not show and its final cost", async () => {
    const onSave = vi.fn(async () => {});
    render(<ServiceOrderForm open order={stored} sector="PC" onClose={() => {}} onSave={onSave} />);
    await screen.findByRole("button", { name: "Bakım" });
    expect(screen.getByLabelText("Cihaz Şifresi")).toHaveProperty("value", "eski");
    expect(screen.queryByLabelText("Plaka No")).toBeNull();
    type("Seri No", "SN-1");
    fireEvent.change(screen.getByLabelText("Durum"), { target: { value: "COMPLETED" } });
    await click("GÜNCELLE");
    const sent = (onSave.mock.calls[0] as unknown as [ServiceOrder])[0];
    expect(JSON.parse(sent.device_info)).toEqual({ brand: "Lenovo", plate: "06 XY 99", password: "eski", model: "", serial: "SN-1", km: "", chassis: "", device_type: "" });
    expect(sent).toMatchObject({ id: stored.id, status: "COMPLETED", final_cost: 1400, estimated_cost: 1500, category_id: "k1", created_at: stored.created_at });
  });

  it("stays open with what was typed and shows Hata with the native text when the save fails", async () => {
    const onClose = vi.fn();
    const onSave = vi.fn(async () => Promise.reject("FOREIGN KEY constraint failed"));
    render(<ServiceOrderForm open order={null} sector="GENERAL" onClose={onClose} onSave={onSave} />);
    await screen.findByRole("option", { name: "Ayşe Demir" });
    fireEvent.change(screen.getByLabelText("Müşteri Seçimi"), { target: { value: "C1" } });
    type("Ürün / Malzeme", "Kahve makinesi");
    type("Müşteri Şikayeti", "Su akıtıyor");
    await click("KAYDET VE OLUŞTUR");
    expect(onClose).not.toHaveBeenCalled();
    expect(Swal.getTitle()!.textContent).toBe("Hata");
    expect(Swal.getHtmlContainer()!.textContent).toBe("FOREIGN KEY constraint failed");
    expect(screen.getByLabelText("Ürün / Malzeme")).toHaveProperty("value", "Kahve makinesi");
    expect(screen.getByRole("button", { name: "KAYDET VE OLUŞTUR", hidden: true })).toHaveProperty("disabled", false);
  });
});
