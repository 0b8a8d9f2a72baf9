// The stock dialogs that list products: their choices, drawn only where in view at a catalogue
// of 100,000 products, the search over them, and the shelf label's preview.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge, type TableBridge } from "../common/test_bridge";
import type { Product } from "../common/records";
import { useSessionStore } from "../shell/session_store";
import BranchTransferDialog from "./BranchTransferDialog";
import GoodsReceiptDialog from "./GoodsReceiptDialog";
import ShelfLabelDialog from "./ShelfLabelDialog";
import StockCountDialog from "./StockCountDialog";

vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);
const printed = vi.hoisted(() => vi.fn());
vi.mock("../common/print_templates", () => ({ print_label_html: printed }));

const product = (i: number, over: Partial<Product> = {}): Product => ({
  id: `P${i}`,
  branch_id: null,
  barcode: `869${String(i).padStart(10, "0")}`,
  name: `Ürün ${String(i).padStart(6, "0")}`,
  category_id: null,
  unit: "Adet",
  purchase_price: 2,
  sale_price: 3,
  tax_rate: 20,
  stock_quantity: i % 50,
  min_stock_level: 5,
  is_favorite: false,
  is_active: true,
  synced: false,
  updated_at: "",
  ...over,
});

const catalogue = (n: number) => Array.from({ length: n }, (_, i) => product(i));
const BIG = catalogue(100_000);

let bridge: TableBridge;
beforeEach(() => {
  bridge = install_bridge();
  bridge.answers.set("get_suppliers", () => []);
  bridge.answers.set("get_branches", () => [
    { id: "main", name: "Merkez" },
    { id: "b2", name: "Kadıköy Şube" },
  ]);
  useSessionStore.setState({ user: { id: "u1", branch_id: "main", role_id: "root", username: "a", full_name: "A", is_active: true } });
  printed.mockReset();
});
afterEach(cleanup);

const noop = () => undefined;
const options = () => within(screen.getByRole("listbox")).getAllByRole("option").map((o) => o.textContent);

describe("the product choices of the stock dialogs", () => {
  // Each dialog with the big catalogue, how its entries are found and the text of its first
  // drawn product entries (after the empty one where the dialog has it).
  const cases: Array<{ name: string; element: (products: Product[]) => ReactElement; entries: () => Array<string | null> }> = [
    {
      name: "shelf label",
      element: (products) => <ShelfLabelDialog open products={products} product={null} onClose={noop} />,
      entries: options,
    },
    {
      name: "transfer",
      element: (products) => <BranchTransferDialog open products={products} onClose={noop} onDone={noop} />,
      entries: options,
    },
    {
      name: "goods receipt",
      element: (products) => <GoodsReceiptDialog open products={products} onClose={noop} onDone={noop} />,
      entries: () => within(screen.getByRole("region", { name: "Ürünler" })).getAllByRole("button").map((b) => b.firstElementChild?.textContent ?? null),
    },
  ];

  it.each(cases)("$name: draws the first entries of 100,000 products in list order, and the search narrows them", async ({ name, element, entries }) => {
    render(element(BIG));
    const first = entries();
    expect(first.length).toBeGreaterThan(5);
    expect(first.length).toBeLessThan(60);
    const products = name === "goods receipt" ? first : first.slice(1);
    if (name !== "goods receipt") expect(first[0]).toBe("Ürün Seçiniz...");
    expect(products[0]).toMatch(/^Ürün 000000/);
    expect(products[1]).toMatch(/^Ürün 000001/);

    // Lower case against lower case: "ÜRÜN 09999" finds the ten names that begin so.
    fireEvent.change(screen.getByPlaceholderText("Ürün ara..."), { target: { value: "ÜRÜN 09999" } });
    await waitFor(() => expect(entries().length).toBeLessThan(15));
    const found = entries().filter((t) => t !== "Ürün Seçiniz...");
    expect(found.map((t) => t?.slice(0, 11))).toEqual(Array.from({ length: 10 }, (_, k) => `Ürün 09999${k}`));
  });

  it("stock count: draws the rows in view of 100,000 products", () => {
    render(<StockCountDialog open products={BIG} onClose={noop} onDone={noop} />);
    const fields = screen.getAllByRole("spinbutton");
    expect(fields.length).toBeGreaterThan(5);
    expect(fields.length).toBeLessThan(60);
    expect(screen.getByLabelText("Sayılan Stok Ürün 000000")).toBeTruthy();
  });

  it("shelf label: no preview and no printing until a product is chosen; the chosen one is previewed and printed", () => {
    const products = [product(1, { name: "Ayran" }), product(2, { name: "Simit", sale_price: 12.5, barcode: "8690000000042" }), product(3, { name: "Çay" })];
    render(<ShelfLabelDialog open products={products} product={null} onClose={noop} />);
    const print = screen.getByRole("button", { name: "ETİKETİ YAZDIR (40x30mm)" }) as HTMLButtonElement;
    expect(options()).toEqual(["Ürün Seçiniz...", "Ayran", "Simit", "Çay"]);
    expect(screen.queryByText("Etiket Şeması (Önizleme)")).toBeNull();
    expect(screen.queryByText(/₺/)).toBeNull();
    expect(print.disabled).toBe(true);

    fireEvent.click(screen.getByRole("option", { name: "Simit" }));
    const preview = screen.getByTestId("label-preview");
    expect(within(preview).getByText("Simit")).toBeTruthy();
    expect(within(preview).getByText("₺12.50")).toBeTruthy();
    expect(within(preview).getByText("8690000000042")).toBeTruthy();
    expect(screen.getByRole("option", { name: "Simit" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(print);
    expect(printed).toHaveBeenCalledWith(products[1]);

    fireEvent.click(screen.getByRole("option", { name: "Ürün Seçiniz..." }));
    expect(screen.queryByTestId("label-preview")).toBeNull();
    expect(print.disabled).toBe(true);
  });

  it("shelf label: the product handed over by a row is chosen and previewed at once", () => {
    const products = catalogue(3);
    render(<ShelfLabelDialog open products={products} product={products[2]} onClose={noop} />);
    expect(within(screen.getByTestId("label-preview")).getByText("Ürün 000002")).toBeTruthy();
    expect(screen.getByTestId("product-choice").textContent).toBe("Ürün 000002");
  });

  it("transfer: the product chosen in the list is sent, shown as name, stock and unit", async () => {
    bridge.answers.set("transfer_stock", () => null);
    const products = [product(1, { name: "Süt", stock_quantity: 14, unit: "Adet" }), product(2, { name: "Peynir", stock_quantity: 2.5, unit: "Kg" })];
    render(<BranchTransferDialog open products={products} onClose={noop} onDone={noop} />);
    expect(options()).toEqual(["Ürün Seçiniz...", "Süt (14 Adet)", "Peynir (2.5 Kg)"]);
    fireEvent.click(screen.getByRole("option", { name: "Peynir (2.5 Kg)" }));
    expect(screen.getByTestId("product-choice").textContent).toBe("Peynir (2.5 Kg)");
    await screen.findByRole("option", { name: "Kadıköy Şube" });
    fireEvent.change(screen.getByLabelText("Hedef Şube"), { target: { value: "b2" } });
    fireEvent.click(screen.getByRole("button", { name: "TRANSFERİ BAŞLAT" }));
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "transfer_stock")).toBe(true));
    const sent = bridge.calls.find((c) => c.cmd === "transfer_stock")!.args.transfer as Record<string, unknown>;
    expect([sent.product_id, sent.from_branch_id, sent.to_branch_id]).toEqual(["P2", "main", "b2"]);
  });
});

describe("the product choice by keys alone", () => {
  const field = (name: string) => screen.getByRole("combobox", { name });
  // The option the field names as active, which must be drawn.
  const activeOption = (name: string) => {
    const id = field(name).getAttribute("aria-activedescendant");
    expect(id).toBeTruthy();
    const option = document.getElementById(id!);
    expect(option?.getAttribute("role")).toBe("option");
    return option!;
  };
  const press = (name: string, key: string, times = 1) => {
    for (let i = 0; i < times; i++) fireEvent.keyDown(field(name), { key });
  };

  it("transfer: typing narrows, the arrows move the active option, Enter chooses it and never sends the form; the form's own submit then does", async () => {
    bridge.answers.set("transfer_stock", () => null);
    render(<BranchTransferDialog open products={catalogue(100)} onClose={noop} onDone={noop} />);
    const name = "Transfer Edilecek Ürün";
    expect(field(name).getAttribute("aria-controls")).toBe(screen.getByRole("listbox").id);

    fireEvent.change(field(name), { target: { value: "ürün 00000" } });
    // The first product found is active at once; three steps down is the fourth.
    expect(activeOption(name).textContent).toBe("Ürün 000000 (0 Adet)");
    press(name, "ArrowDown", 3);
    expect(activeOption(name).textContent).toBe("Ürün 000003 (3 Adet)");
    press(name, "ArrowUp");
    expect(activeOption(name).textContent).toBe("Ürün 000002 (2 Adet)");

    // A default prevented is what keeps a browser from sending the form on Enter.
    expect(fireEvent.keyDown(field(name), { key: "Enter" })).toBe(false);
    expect(screen.getByTestId("product-choice").textContent).toBe("Ürün 000002 (2 Adet)");
    expect(within(screen.getByRole("listbox")).getByRole("option", { selected: true }).textContent).toBe("Ürün 000002 (2 Adet)");
    expect(activeOption(name).getAttribute("aria-selected")).toBe("true");
    expect(bridge.calls.some((c) => c.cmd === "transfer_stock")).toBe(false);

    await screen.findByRole("option", { name: "Kadıköy Şube" });
    fireEvent.change(screen.getByLabelText("Hedef Şube"), { target: { value: "b2" } });
    fireEvent.submit(field(name).closest("form")!);
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "transfer_stock")).toBe(true));
    expect((bridge.calls.find((c) => c.cmd === "transfer_stock")!.args.transfer as Record<string, unknown>).product_id).toBe("P2");
  });

  it("shelf label: from the empty entry the arrows walk 100,000 products; the active one is drawn however far down, and Enter previews it", () => {
    render(<ShelfLabelDialog open products={BIG} product={null} onClose={noop} />);
    const name = "Ürün Seçin";
    expect(activeOption(name).textContent).toBe("Ürün Seçiniz...");
    press(name, "ArrowUp");
    expect(activeOption(name).textContent).toBe("Ürün Seçiniz...");
    press(name, "ArrowDown", 80);
    expect(activeOption(name).textContent).toBe("Ürün 000079");
    expect(screen.getAllByRole("option").length).toBeLessThan(60);
    press(name, "Enter");
    expect(within(screen.getByTestId("label-preview")).getByText("Ürün 000079")).toBeTruthy();

    // Nothing found: no option is active, and Enter keeps the choice.
    fireEvent.change(field(name), { target: { value: "yok böyle" } });
    expect(field(name).getAttribute("aria-activedescendant")).toBeNull();
    press(name, "Enter");
    expect(screen.getByTestId("product-choice").textContent).toBe("Ürün 000079");
  });

  it("shelf label: a product handed over by a row is the active option when the keys start", () => {
    const products = catalogue(500);
    render(<ShelfLabelDialog open products={products} product={products[300]} onClose={noop} />);
    expect(activeOption("Ürün Seçin").textContent).toBe("Ürün 000300");
    press("Ürün Seçin", "ArrowDown");
    press("Ürün Seçin", "Enter");
    expect(screen.getByTestId("product-choice").textContent).toBe("Ürün 000301");
  });
});
