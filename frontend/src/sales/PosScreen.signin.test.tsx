// An unfinished payment meets whoever signs in: the shell opens the counter with its question,
// whatever modules the sidebar lists.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import Swal from "sweetalert2";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import AppRoot from "../shell/AppRoot";
import { register_module_screens, register_page_overlay, register_start_module, unregister_start_module } from "../shell/module_registry";
import { useSessionStore } from "../shell/session_store";
import { DEFAULT_SETTINGS, install_page, reset_stores } from "../shell/test_page";
import { useBasketStore } from "./basket_store";
import { payment_start_module, reset_payment_follower } from "./payment";
import PaymentQuestion from "./PaymentQuestion";
import PosScreen from "./PosScreen";

vi.setConfig({ testTimeout: 20_000 });

const STAFF = { id: "U2", branch_id: "main", role_id: "staff", username: "kasa2", full_name: "İkinci Kasiyer", is_active: true };
// A card payment of ₺84.05 whose program ended while the terminal had it.
const ASKED = { id: "PAY1", state: "asked", waiting: false, method: "CREDIT_CARD", amount: 84.05, outcome: null, message: null, reply: null, taken: false, error: null, sale_id: null, copy: null, created_at: "" };
const NO_POS = { ...DEFAULT_SETTINGS, enabled_modules: ["stock", "crm"] };

beforeAll(() => {
  register_module_screens({ pos: PosScreen });
  register_page_overlay(PaymentQuestion);
  register_start_module(payment_start_module);
});
afterAll(() => unregister_start_module(payment_start_module));

let open: typeof ASKED | null;
function page() {
  return install_page({
    "plugin:updater|check": () => null,
    get_app_settings: () => NO_POS,
    get_open_payment: () => open,
    get_products: () => [],
    get_categories: () => [],
    get_customers: () => [],
    login: () => STAFF,
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  reset_stores();
  reset_payment_follower();
  useBasketStore.setState({ basket: [], total: 0, discount: 0, payment: null });
  open = ASKED;
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  Swal.close();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const heading = () => screen.getByRole("heading", { level: 1 }).textContent;

describe("an unfinished payment at sign-in", () => {
  it("opens the counter with its question for a session found at start, with the counter's module off", async () => {
    useSessionStore.setState({ user: STAFF, isAuthenticated: true });
    page();
    render(<AppRoot />);
    await advance(3000);
    expect(heading()).toBe("Hızlı Satış (POS)");
    expect(screen.queryByRole("button", { name: "Hızlı Satış (POS)" })).toBeNull();
    expect(screen.getByTestId("pos-screen")).toBeTruthy();
    await advance(0);
    const question = screen.getByRole("alertdialog", { name: "Ödeme Sonucu Bilinmiyor" });
    expect(question.textContent).toContain("Terminal ₺84.05 tahsil etmiş olabilir");
  });

  it("opens the counter after a staff user signs in, and asks the terminal nothing", async () => {
    const p = page();
    render(<AppRoot />);
    await advance(3000);
    fireEvent.change(screen.getByLabelText("Kullanıcı Adı"), { target: { value: "kasa2" } });
    fireEvent.change(screen.getByLabelText("Şifre"), { target: { value: "kasa-5678" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "SİSTEME GİRİŞ YAP" })));
    await advance(0);
    expect(heading()).toBe("Hızlı Satış (POS)");
    await advance(0);
    expect(screen.getByRole("alertdialog", { name: "Ödeme Sonucu Bilinmiyor" })).toBeTruthy();
    expect(p.names().filter((c) => c === "start_payment" || c === "resolve_payment")).toEqual([]);
  });

  it("stays on the dashboard when no payment waits", async () => {
    open = null;
    useSessionStore.setState({ user: STAFF, isAuthenticated: true });
    const p = page();
    render(<AppRoot />);
    await advance(3000);
    expect(p.names()).toContain("get_open_payment");
    expect(heading()).toBe("Genel Bakış");
  });
});
