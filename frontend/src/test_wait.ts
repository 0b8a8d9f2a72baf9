import { vi } from "vitest";

// Waits until `check` passes, with the same bound as Testing Library's waits (test_setup.ts):
// vi.waitFor's own default of 1 s is shorter than one stall of a loaded machine.
export const TEST_WAIT_MS = 10000;
export const wait_until = <T>(check: () => T | Promise<T>) => vi.waitFor(check, { timeout: TEST_WAIT_MS, interval: 20 });
