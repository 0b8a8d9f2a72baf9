import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProductCategory } from "../common/records";
import { dialogs } from "../common/test_support";
import { invoke_command } from "../shell/ipc";
import ProductForm from "./ProductForm";

vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);
vi.mock("../shell/ipc", () => ({ invoke_command: vi.fn(() => Promise.resolve("p1")) }));
afterEach(cleanup);
beforeEach(() => vi.clearAllMocks());

const category = (id: string, name: string) => ({ id, name, icon: null, color: null }) as unknown as ProductCategory;
const noop = () => undefined;

describe("a new product's category", () => {
  it("is the first one, also when the categories arrive after the form opened", () => {
    const form = (categories: ProductCategory[]) => (
      <ProductForm open product={null} categories={categories} onClose={noop} onSaved={noop} />
    );
    const { rerender } = render(form([]));
    const choice = () => (screen.getByLabelText("Kategori") as HTMLSelectElement).value;
    expect(choice()).toBe("");
    rerender(form([category("c1", "GIDA"), category("c2", "İÇECEK")]));
    expect(choice()).toBe("c1");
    // A choice made stays when the list is read again.
    rerender(form([category("c2", "İÇECEK"), category("c1", "GIDA")]));
    expect(choice()).toBe("c1");
  });
});

describe("the product form's checks", () => {
  const open = () =>
    render(<ProductForm open product={null} categories={[category("c1", "GIDA")]} onClose={noop} onSaved={noop} />);
  const fill = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label, { exact: false }), { target: { value } });
  const save = () => fireEvent.click(screen.getByRole("button", { name: "ÜRÜNÜ KAYDET" }));

  // The fields carry `required` and `min`; the form's own Turkish texts must still be the ones shown.
  it.each([
    ["an empty name", "", "10", "Ürün adı boş bırakılamaz."],
    ["a name of blanks", "   ", "10", "Ürün adı boş bırakılamaz."],
    ["a sale price of 0", "Süt", "0", "Satış fiyatı 0'dan büyük olmalıdır."],
    ["an empty sale price", "Süt", "", "Satış fiyatı 0'dan büyük olmalıdır."],
    ["a negative sale price", "Süt", "-1", "Satış fiyatı 0'dan büyük olmalıdır."],
  ])("refuses %s with its own text and sends nothing", (_, name, price, text) => {
    open();
    fill("Ürün Adı", name);
    fill("Satış Fiyatı", price);
    save();
    expect(dialogs.show_error).toHaveBeenCalledWith("Hata", text);
    expect(invoke_command).not.toHaveBeenCalled();
  });

  it("leaves what its own checks do not cover to the browser: no category, nothing sent", () => {
    open();
    fill("Ürün Adı", "Süt");
    fill("Satış Fiyatı", "10");
    fill("Kategori", "");
    save();
    expect(dialogs.show_error).not.toHaveBeenCalled();
    expect(invoke_command).not.toHaveBeenCalled();
    fill("Kategori", "c1");
    save();
    expect(invoke_command).toHaveBeenCalledWith("save_product", expect.objectContaining({ product: expect.objectContaining({ name: "Süt", sale_price: 10, category_id: "c1" }) }));
  });
});
