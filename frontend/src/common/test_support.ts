// Set-up that screen tests share.
import { afterAll, beforeAll, vi } from "vitest";
import { focus_lost } from "./focus";

// Stand-ins for the shell's message dialogs (shell/dialogs.ts), which jsdom cannot show. A test
// file takes them with
//   vi.mock("../shell/dialogs", async () => (await import("../common/test_support")).dialogs);
// and imports `dialogs` to look at the calls. No stand-in shows: a function waiting for the
// message to close runs at once.
export const dialogs = {
  show_toast: vi.fn(),
  show_error: vi.fn(() => Promise.resolve({})),
  show_success: vi.fn(() => Promise.resolve({})),
  ask_confirm: vi.fn(),
  message_shows: vi.fn(() => false),
  in_message: vi.fn(() => false),
  after_message: vi.fn((fn: () => void) => fn()),
  focus_nowhere: vi.fn(focus_lost),
  set_message_note: vi.fn(),
};

// jsdom lays nothing out: while the file's tests run, every element reports these sizes (such as
// clientWidth), so the virtual lists have an area to show their rows in.
export function element_sizes(sizes: Record<string, number>) {
  beforeAll(() => {
    for (const [key, value] of Object.entries(sizes)) Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: () => value });
  });
  afterAll(() => {
    for (const key of Object.keys(sizes)) delete (HTMLElement.prototype as unknown as Record<string, unknown>)[key];
  });
}
