// What the counter draws: only the tiles in view, and nothing again that a scan, a scale
// reading or a basket change leaves as it was.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { memo, type FunctionComponent } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useBasketStore } from "./basket_store";
import PosScreen from "./PosScreen";
import { install_bridge, type TableBridge } from "../common/test_bridge";
import { dialogs, element_sizes } from "../common/test_support";
import type { Product } from "../common/records";

vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);

// Counts the draws of the grid, of each basket line (by product id) and of the counter's other
// parts (by name).
const draws = vi.hoisted(() => ({ grid: 0, lines: new Map<string, number>(), parts: new Map<string, number>() }));
const counted = vi.hoisted(() => (name: string, real: { type: (props: object) => unknown }) => {
  function Counted(props: object) {
    draws.parts.set(name, (draws.parts.get(name) ?? 0) + 1);
    return real.type(props);
  }
  return Counted;
});
vi.mock("./ScalePanel", async (original) => {
  const real = (await original()) as Record<string, { type: (props: object) => unknown }>;
  return { ...real, WeightBox: memo(counted("weight", real.WeightBox) as FunctionComponent<object>) };
});
vi.mock("./BasketPanel", async (original) => {
  const real = (await original()) as Record<string, { type: (props: object) => unknown }>;
  return { ...real, TotalBox: memo(counted("total", real.TotalBox) as FunctionComponent<object>) };
});
vi.mock("./CategoryChips", async (original) => {
  const real = ((await original()) as { default: { type: (props: object) => unknown } }).default;
  return { default: memo(counted("chips", real) as FunctionComponent<object>) };
});
vi.mock("./PaymentButtons", async (original) => {
  const real = ((await original()) as { default: { type: (props: object) => unknown } }).default;
  return { default: memo(counted("payment", real) as FunctionComponent<object>) };
});
vi.mock("./ProductGrid", async (original) => {
  const real = ((await original()) as { default: { type: FunctionComponent<object> } }).default;
  return {
    default: memo(function CountedGrid(props: object) {
      draws.grid++;
      return real.type(props);
    }),
  };
});
vi.mock("./BasketLine", async (original) => {
  const module = (await original()) as { default: { type: FunctionComponent<{ line: { id: string } }> } };
  const real = module.default;
  return {
    ...module,
    default: memo(function CountedLine(props: { line: { id: string } }) {
      draws.lines.set(props.line.id, (draws.lines.get(props.line.id) ?? 0) + 1);
      return real.type(props);
    }),
  };
});

function product(i: number, over: Partial<Product> = {}): Product {
  return {
    id: `P${i}`,
    branch_id: "main",
    barcode: `869${String(i).padStart(10, "0")}`,
    name: `Ürün ${i}`,
    category_id: i % 2 ? "C1" : null,
    unit: "Adet",
    purchase_price: 1,
    sale_price: 10 + i,
    tax_rate: 20,
    stock_quantity: 10,
    min_stock_level: 1,
    is_favorite: i % 3 === 0,
    is_active: true,
    synced: false,
    updated_at: "",
    tare_weight: 0,
    ...over,
  };
}

const catalogue = Array.from({ length: 3000 }, (_, i) => product(i));
let bridge: TableBridge;

// Every element reports the size of a till's grid area.
element_sizes({ clientWidth: 640, clientHeight: 480 });

beforeEach(() => {
  localStorage.clear();
  bridge = install_bridge();
  for (const [cmd, v] of [
    ["get_products", catalogue],
    ["get_categories", [{ id: "C1", name: "içecek", color: null }]],
    ["get_customers", []],
    ["get_app_settings", { shortcuts: null }],
    ["plugin:event|listen", 1],
    ["toggle_favorite", null],
  ] as const) {
    bridge.answers.set(cmd, () => v);
  }
  bridge.answers.set("search_product", (args) => catalogue.find((p) => p.barcode === args.barcode) ?? null);
  useBasketStore.setState({ basket: [], total: 0, discount: 0, vatIncluded: true, taxRate: 20, payment: null });
  useBasketStore.getState().addToBasket(catalogue[1]);
  useBasketStore.getState().addToBasket(catalogue[2]);
  draws.grid = 0;
  draws.lines.clear();
  draws.parts.clear();
});
afterEach(cleanup);

async function mount() {
  render(<PosScreen setActiveTab={() => undefined} />);
  await act(async () => undefined);
}

const tileNames = () => screen.getAllByTestId("product-tile").map((t) => t.textContent ?? "");

describe("the product grid", () => {
  it("draws only the rows in view, in the list's order, and follows the scroll", async () => {
    await mount();
    const tiles = tileNames();
    // 640 px give four columns; 480 px show four rows, and the grid keeps two more on each side.
    expect(tiles.length).toBeGreaterThan(0);
    expect(tiles.length).toBeLessThan(40);
    expect(tiles[0]).toContain("Ürün 0");
    expect(tiles[1]).toContain("Ürün 1");

    const grid = screen.getByTestId("product-grid");
    Object.defineProperty(grid, "scrollTop", { configurable: true, value: 140 * 500 });
    await act(async () => fireEvent.scroll(grid));
    const scrolled = tileNames();
    expect(scrolled.some((t) => t.includes("Ürün 2000"))).toBe(true);
    expect(scrolled.some((t) => t.includes("Ürün 0₺"))).toBe(false);
  });

  it("keeps the chip filters and adds the clicked tile", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: /FAVORİLER/ }));
    expect(tileNames().slice(0, 3).map((t) => t.replace(/₺.*/, ""))).toEqual(["Ürün 0", "Ürün 3", "Ürün 6"]);
    fireEvent.click(screen.getByRole("button", { name: "İÇECEK" }));
    expect(tileNames().slice(0, 2).map((t) => t.replace(/₺.*/, ""))).toEqual(["Ürün 1", "Ürün 3"]);
    fireEvent.click(screen.getAllByTestId("product-tile")[1]);
    expect(useBasketStore.getState().basket.map((l) => [l.id, l.quantity])).toEqual([
      ["P1", 1],
      ["P2", 1],
      ["P3", 1],
    ]);
  });
});

describe("work that changes nothing on the screen", () => {
  it("a scale reading, a scan and a quantity change redraw neither the grid nor the unchanged lines", async () => {
    await mount();
    const gridAfterLoad = draws.grid;
    const linesAfterLoad = new Map(draws.lines);

    await act(async () => bridge.emit("scale-weight", { value: 1.5, unit: "kg", is_stable: true }));
    expect(screen.getByTestId("weight-box").textContent).toContain("1.500");

    const field = screen.getByLabelText("Barkod");
    fireEvent.change(field, { target: { value: catalogue[7].barcode } });
    await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
    expect(dialogs.show_toast).toHaveBeenCalledWith("Ürün 7 sepete eklendi.");

    fireEvent.click(screen.getAllByRole("button", { name: "Artır" })[0]);
    expect(useBasketStore.getState().basket.map((l) => [l.id, l.quantity])).toEqual([
      ["P1", 2],
      ["P2", 1],
      ["P7", 1],
    ]);

    expect(draws.grid).toBe(gridAfterLoad);
    expect(draws.lines.get("P2")).toBe(linesAfterLoad.get("P2"));
    expect(draws.lines.get("P1")).toBe((linesAfterLoad.get("P1") ?? 0) + 1);
    expect(draws.lines.get("P7")).toBe(1);
  });

  it("each keystroke redraws only the barcode field, a repeated resting weight nothing at all", async () => {
    await mount();
    const snapshot = () => ({ grid: draws.grid, lines: [...draws.lines.values()], parts: Object.fromEntries(draws.parts) });
    const afterLoad = snapshot();
    expect(Object.keys(afterLoad.parts).sort()).toEqual(["chips", "payment", "total", "weight"]);

    const field = screen.getByLabelText("Barkod") as HTMLInputElement;
    for (const text of ["8", "86", "869", "8690", "86900"]) fireEvent.change(field, { target: { value: text } });
    expect(field.value).toBe("86900");
    expect(snapshot()).toEqual(afterLoad);

    await act(async () => bridge.emit("scale-weight", { value: 1.5, unit: "kg", is_stable: true }));
    expect(screen.getByTestId("weight-box").textContent).toContain("1.500");
    const weighed = snapshot();
    expect(weighed.parts.weight).toBe(afterLoad.parts.weight + 1);
    expect({ ...weighed, parts: { ...weighed.parts, weight: 0 } }).toEqual({ ...afterLoad, parts: { ...afterLoad.parts, weight: 0 } });
    for (let i = 0; i < 3; i++) await act(async () => bridge.emit("scale-weight", { value: 1.5, unit: "kg", is_stable: true }));
    expect(snapshot()).toEqual(weighed);
  });

  it("a star changes that product alone, and the favourites chip shows it", async () => {
    await mount();
    const star = screen.getAllByRole("button", { name: "Favori" })[1];
    await act(async () => fireEvent.click(star));
    expect(bridge.calls.find((c) => c.cmd === "toggle_favorite")!.args).toEqual({ id: "P1", isFavorite: true });
    fireEvent.click(screen.getByRole("button", { name: /FAVORİLER/ }));
    expect(tileNames().slice(0, 2).map((t) => t.replace(/₺.*/, ""))).toEqual(["Ürün 0", "Ürün 1"]);
  });
});
