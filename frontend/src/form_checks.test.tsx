// Forms whose fields carry `required`: their own Turkish checks must be the ones a cashier sees,
// pressed with the submit button as in the web view (jsdom, like the browser, checks the fields
// before a submit goes out).
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dialogs } from "./common/test_support";
import { invoke_command } from "./shell/ipc";
import SupplierForm from "./suppliers/SupplierForm";
import SupplierLedgerDialog from "./suppliers/SupplierLedgerDialog";
import PersonnelForm from "./personnel/PersonnelForm";
import EventForm from "./calendar/EventForm";
import CustomerPaymentDialog from "./customers/CustomerPaymentDialog";
import type { Customer } from "./customers/customer_logic";
import type { Supplier } from "./suppliers/supplier_logic";

vi.mock("./shell/dialogs", async () => (await import("./common/test_support")).dialogs);
vi.mock("./shell/ipc", () => ({ invoke_command: vi.fn(() => Promise.resolve([])) }));
afterEach(cleanup);
beforeEach(() => vi.clearAllMocks());

const noop = () => undefined;
const supplier = { id: "s1", branch_id: "main", company_name: "Anadolu Gıda", contact_name: null, phone: null, balance: 0, category: null } as unknown as Supplier;
const customer = { id: "c1", name: "Kaya Ticaret", balance: 0 } as unknown as Customer;

const cases: [string, () => ReactElement, () => void, string, string][] = [
  ["the supplier form", () => <SupplierForm open supplier={null} onClose={noop} onSaved={noop} />, noop, "KAYDET", "Firma adı boş bırakılamaz."],
  ["the personnel form", () => <PersonnelForm open personnel={null} onClose={noop} onSaved={noop} />, noop, "KAYDET", "Ad Soyad alanı boş bırakılamaz."],
  ["the calendar's event form", () => <EventForm open onClose={noop} onSaved={noop} />, noop, "ETKİNLİĞİ EKLE", "Başlık boş bırakılamaz."],
  [
    "a customer's payment",
    () => <CustomerPaymentDialog open customer={customer} onClose={noop} onSaved={noop} />,
    () => fireEvent.change(screen.getByLabelText("İşlem Tutarı (₺)"), { target: { value: "" } }),
    "İŞLEMİ KAYDET",
    "Geçerli bir tutar giriniz.",
  ],
  [
    "a supplier's ledger entry",
    () => <SupplierLedgerDialog open supplier={supplier} onClose={noop} onRecorded={noop} />,
    () => fireEvent.click(screen.getByRole("button", { name: "YENİ İŞLEM" })),
    "KAYDET",
    "Geçerli bir tutar giriniz.",
  ],
];

describe("a required field left empty", () => {
  it.each(cases)("in %s shows the form's own text and sends nothing", (_, view, prepare, button, text) => {
    render(view());
    prepare();
    vi.mocked(invoke_command).mockClear();
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(dialogs.show_error).toHaveBeenCalledWith("Hata", text);
    expect(invoke_command).not.toHaveBeenCalled();
  });
});
