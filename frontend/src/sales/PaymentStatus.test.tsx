import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useBasketStore } from "./basket_store";
import PaymentStatus from "./PaymentStatus";
import type { PaymentView } from "./payment_types";

const asked = (waited_ms: number, reply_bound_ms = 90000): PaymentView => ({
  id: "PAY1",
  state: "asked",
  waiting: true,
  method: "CREDIT_CARD",
  amount: 120,
  outcome: null,
  message: null,
  reply: null,
  taken: false,
  error: null,
  sale_id: null,
  copy: null,
  created_at: "",
  waited_ms,
  reply_bound_ms,
});

const take = (view: PaymentView | null) =>
  act(() => useBasketStore.setState({ payment: { view, question: null, start: { method: "CREDIT_CARD", quickReceipt: false }, busy: false } }));
const shown = () => screen.getByTestId("terminal-wait").textContent;
const tick = (ms: number) => act(() => vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useBasketStore.setState({ payment: null });
});

describe("the terminal's wait", () => {
  it("counts the seconds from the view's figure once a second, up to the bound, with a still icon", async () => {
    render(<PaymentStatus />);
    // Before start_payment answers nothing is known of the wait.
    await take(null);
    expect(shown()).toBe("TERMİNAL BEKLENİYOR₺0.00");
    await take(asked(12_400));
    expect(shown()).toBe("TERMİNAL BEKLENİYOR · 12 / 90 sn₺120.00");
    // Nothing in it moves.
    expect(screen.getByTestId("terminal-wait").querySelector("[class*='animate-']")).toBeNull();
    await tick(599);
    expect(shown()).toContain("· 12 / 90 sn");
    await tick(1);
    expect(shown()).toContain("· 13 / 90 sn");
    await tick(1000);
    expect(shown()).toContain("· 14 / 90 sn");
    // A view read again sets the count; the bound is the view's.
    await take(asked(40_000, 30_000));
    expect(shown()).toContain("· 30 / 30 sn");
    await take(asked(1_999, 30_500));
    expect(shown()).toContain("· 1 / 31 sn");
    await tick(1);
    expect(shown()).toContain("· 2 / 31 sn");
  });

  it("stops its timer once the terminal has answered", async () => {
    render(<PaymentStatus />);
    await take(asked(0));
    expect(vi.getTimerCount()).toBe(1);
    await take({ ...asked(0), state: "approved", waiting: false, waited_ms: null, reply_bound_ms: null });
    expect(screen.queryByTestId("terminal-wait")).toBeNull();
    expect(screen.getByTestId("payment-running")).toBeTruthy();
    expect(vi.getTimerCount()).toBe(0);
  });
});
