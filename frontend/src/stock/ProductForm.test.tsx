import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ProductCategory } from "../common/records";
import ProductForm from "./ProductForm";

vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);
afterEach(cleanup);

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
