import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSessionStore } from "./session_store";
import { install_page, reset_stores } from "./test_page";

const KEY = "auth-storage";
const session = () => useSessionStore.getState();
const ADMIN = { id: "admin", branch_id: "main", role_id: "root", username: "patron", full_name: "Sistem Yöneticisi", is_active: true };

beforeEach(reset_stores);
afterEach(() => vi.restoreAllMocks());

describe("SessionStore", () => {
  it("signs in with the texts as typed and stores the record in its key order", async () => {
    const page = install_page({ login: () => ADMIN });
    const writes = vi.spyOn(Storage.prototype, "setItem");
    expect(await session().login(" patron", "pa ss")).toBe(true);
    expect(page.calls).toEqual([{ cmd: "login", args: { username: " patron", password: "pa ss" } }]);
    expect(session().isAuthenticated).toBe(true);
    expect(writes.mock.calls.filter(([k]) => k === KEY)).toHaveLength(2);
    expect(localStorage.getItem(KEY)).toBe(
      '{"state":{"user":{"id":"admin","branch_id":"main","role_id":"root","username":"patron","full_name":"Sistem Yöneticisi","is_active":true},' +
        '"branch":null,"isAuthenticated":true,"isLoading":false,"error":null},"version":0}',
    );
  });

  it.each([
    ["a null answer", () => null, "Kullanıcı adı veya şifre hatalı"],
    [
      "a rejection",
      () => {
        throw "poisoned lock: another task failed inside";
      },
      "poisoned lock: another task failed inside",
    ],
  ])("answers false on %s and keeps the error text", async (_name, answer, text) => {
    install_page({ login: answer });
    expect(await session().login("admin", "x")).toBe(false);
    expect(session()).toMatchObject({ user: null, isAuthenticated: false, isLoading: false, error: text });
  });

  it("clears the previous error when a new sign-in starts", async () => {
    let release: (u: unknown) => void = () => {};
    install_page({ login: () => new Promise((r) => (release = r)) });
    useSessionStore.setState({ error: "eski" });
    const pending = session().login("admin", "x");
    expect(session()).toMatchObject({ isLoading: true, error: null });
    release(ADMIN);
    await pending;
  });

  it("logout drops only the user and the signed-in flag, and calls nothing", async () => {
    const page = install_page({ login: () => ADMIN });
    await session().login("patron", "x");
    useSessionStore.setState({ error: "kalan" });
    session().logout();
    expect(session()).toMatchObject({ user: null, isAuthenticated: false, branch: null, isLoading: false, error: "kalan" });
    expect(page.names()).toEqual(["login"]);
    expect(JSON.parse(localStorage.getItem(KEY)!).state).toEqual({
      user: null,
      branch: null,
      isAuthenticated: false,
      isLoading: false,
      error: "kalan",
    });
  });

  // A record saved while a sign-in was pending used to come back with the button disabled.
  it("comes back with isLoading false from a record stored mid sign-in", async () => {
    const stored = '{"state":{"user":null,"branch":null,"isAuthenticated":false,"isLoading":true,"error":null},"version":0}';
    localStorage.setItem(KEY, stored);
    await useSessionStore.persist.rehydrate();
    expect(session().isLoading).toBe(false);
    expect(localStorage.getItem(KEY)).toBe(stored);
  });

  it("restores a signed-in user and ignores a foreign version", async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { user: ADMIN, isAuthenticated: true } }));
    await useSessionStore.persist.rehydrate();
    expect(session()).toMatchObject({ user: ADMIN, isAuthenticated: true, branch: null });

    reset_stores();
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem(KEY, JSON.stringify({ state: { user: ADMIN, isAuthenticated: true }, version: 2 }));
    await useSessionStore.persist.rehydrate();
    expect(session().isAuthenticated).toBe(false);
  });
});
