import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import Swal from "sweetalert2";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import MainLayout, { WIDE_WIDTH } from "./MainLayout";
import { register_module_screens } from "./module_registry";
import { visible_entries } from "./navigation";
import { useSessionStore } from "./session_store";
import { useSettingsStore } from "./settings_store";
import { DEFAULT_SETTINGS, reset_stores } from "./test_page";

// The first render loads the dialog and animation libraries, which is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

function Harness({ start = "dashboard" }: { start?: string }) {
  const [activeTab, setActiveTab] = useState(start);
  const [open, setOpen] = useState(() => window.innerWidth >= WIDE_WIDTH);
  return <MainLayout activeTab={activeTab} setActiveTab={setActiveTab} isSidebarOpen={open} setSidebarOpen={setOpen} />;
}

function setWidth(w: number) {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: w });
}

const labels = () => screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"));

beforeEach(() => {
  reset_stores();
  setWidth(1400);
});
afterEach(() => {
  cleanup();
  Swal.close();
  register_module_screens({ stock: undefined, pos: undefined });
  vi.restoreAllMocks();
});

describe("the module filter", () => {
  it.each([
    ["no record", null, ["Genel Bakış", "Ayarlar"]],
    ["a record without the list", { ...DEFAULT_SETTINGS, enabled_modules: undefined }, ["Genel Bakış", "Ayarlar"]],
    [
      "the table's order, whatever the list's",
      { ...DEFAULT_SETTINGS, enabled_modules: ["reports", "pos", "dashboard", "xyz", "pos", "Stock"] },
      ["Genel Bakış", "Hızlı Satış (POS)", "Fişler & Raporlar", "Ayarlar"],
    ],
  ])("with %s", (_name, settings, expected) => {
    expect(visible_entries(settings).map((e) => e.label)).toEqual(expected);
  });

  it("lists ten entries for the default modules", () => {
    expect(visible_entries(DEFAULT_SETTINGS)).toHaveLength(10);
  });
});

describe("MainLayout", () => {
  it("shows a module with no screen yet as a panel with its name, under its title", () => {
    useSettingsStore.setState({ settings: DEFAULT_SETTINGS });
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Stok & Envanter" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Stok & Envanter");
    expect(screen.getByTestId("module-panel").textContent).toBe("Stok & Envanter");
  });

  it("mounts a registered screen afresh on every entry", () => {
    const mounts = vi.fn();
    function Stock() {
      useState(() => mounts());
      return <p>stok ekranı</p>;
    }
    register_module_screens({ stock: Stock });
    useSettingsStore.setState({ settings: DEFAULT_SETTINGS });
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Stok & Envanter" }));
    fireEvent.click(screen.getByRole("button", { name: "Genel Bakış" }));
    fireEvent.click(screen.getByRole("button", { name: "Stok & Envanter" }));
    expect(screen.getByText("stok ekranı")).toBeTruthy();
    expect(mounts).toHaveBeenCalledTimes(2);
  });

  it("the point of sale can switch to a module that is off; an unknown id shows the dashboard untitled", () => {
    let go: (id: string) => void = () => {};
    register_module_screens({
      pos: ({ setActiveTab }) => {
        go = setActiveTab;
        return <p>kasa</p>;
      },
    });
    useSettingsStore.setState({ settings: { ...DEFAULT_SETTINGS, enabled_modules: ["pos"] } });
    render(<Harness start="pos" />);
    act(() => go("stock"));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Stok & Envanter");
    expect(document.querySelector("[aria-current=page]")).toBeNull();
    act(() => go("nereye"));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("");
    expect(screen.getByTestId("module-panel").textContent).toBe("Genel Bakış");
  });

  it.each([
    [1280, true],
    [1279, false],
  ])("at a width of %i the sidebar starts open: %s", (w, open) => {
    setWidth(w);
    render(<Harness />);
    expect(screen.queryByText("v1.5.9") !== null).toBe(open);
  });

  it("below 1280 a choice closes the sidebar; from 1280 it stays open", () => {
    setWidth(1100);
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Menü" }));
    expect(screen.getByTestId("sidebar-overlay")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Ayarlar" }));
    expect(screen.queryByTestId("sidebar-overlay")).toBeNull();
    cleanup();
    setWidth(1400);
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Ayarlar" }));
    expect(screen.getByText("v1.5.9")).toBeTruthy();
  });

  it("signs out only after the confirmation, and keeps everything else", async () => {
    useSessionStore.setState({ isAuthenticated: true, user: null });
    render(<Harness />);
    expect(labels()).toContain("Oturumu Kapat");
    fireEvent.click(screen.getByRole("button", { name: "Oturumu Kapat" }));
    expect(Swal.getTitle()!.textContent).toBe("Çıkış Yap");
    expect(Swal.getHtmlContainer()!.textContent).toBe("Oturumunuz sonlandırılacak. Devam etmek istiyor musunuz?");
    expect(Swal.getConfirmButton()!.textContent).toBe("Evet, Çıkış Yap");
    await act(async () => {
      Swal.clickCancel();
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(useSessionStore.getState().isAuthenticated).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Oturumu Kapat" }));
    await act(async () => {
      Swal.clickConfirm();
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(useSessionStore.getState().isAuthenticated).toBe(false);
  });
});
