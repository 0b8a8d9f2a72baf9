import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { reset_stores } from "./test_page";
import { useThemeStore } from "./theme_store";

const KEY = "tarnik-theme-storage";
const theme = () => useThemeStore.getState();

beforeEach(reset_stores);
afterEach(() => vi.restoreAllMocks());

async function load(stored: string) {
  localStorage.setItem(KEY, stored);
  await useThemeStore.persist.rehydrate();
}

describe("ThemeStore", () => {
  it("starts light with the ocean accent and stores nothing until the first change", () => {
    expect([theme().theme, theme().accentColor]).toEqual(["light", "#3b82f6"]);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("stores exactly the two fields after setTheme, in their order", () => {
    theme().setTheme("dark");
    expect(localStorage.getItem(KEY)).toBe('{"state":{"theme":"dark","accentColor":"#3b82f6"},"version":0}');
    theme().setAccentColor("#10b981");
    expect(localStorage.getItem(KEY)).toBe('{"state":{"theme":"dark","accentColor":"#10b981"},"version":0}');
  });

  it("writes even when the value does not change", () => {
    theme().setTheme("light");
    expect(localStorage.getItem(KEY)).toBe('{"state":{"theme":"light","accentColor":"#3b82f6"},"version":0}');
  });

  it("toggles light to dark and anything else to light", () => {
    theme().toggleTheme();
    expect(theme().theme).toBe("dark");
    theme().toggleTheme();
    expect(theme().theme).toBe("light");
    theme().setTheme("sepia");
    theme().toggleTheme();
    expect(theme().theme).toBe("light");
  });

  it.each([
    ["a partial state keeps the other default", '{"state":{"theme":"dark"},"version":0}', "dark", "#3b82f6"],
    ["a missing version counts as 0", '{"state":{"theme":"dark","accentColor":"#f59e0b"}}', "dark", "#f59e0b"],
    ["a text version counts as 0", '{"state":{"accentColor":"#6366f1"},"version":"1"}', "light", "#6366f1"],
  ])("loads a stored item: %s", async (_name, stored, t, accent) => {
    await load(stored);
    expect([theme().theme, theme().accentColor]).toEqual([t, accent]);
    expect(localStorage.getItem(KEY)).toBe(stored);
  });

  it.each([
    ["version 1", '{"state":{"theme":"dark"},"version":1}'],
    ["text that is not JSON", "{not json"],
  ])("ignores a stored item with %s and leaves it until the first change", async (_name, stored) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await load(stored);
    expect([theme().theme, theme().accentColor]).toEqual(["light", "#3b82f6"]);
    expect(localStorage.getItem(KEY)).toBe(stored);
    if (stored.includes('"version":1')) expect(error).toHaveBeenCalled();
    theme().setAccentColor("#0ea5e9");
    expect(localStorage.getItem(KEY)).toBe('{"state":{"theme":"light","accentColor":"#0ea5e9"},"version":0}');
  });
});
