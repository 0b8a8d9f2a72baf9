import { afterEach, describe, expect, it, vi } from "vitest";
import { moment_of, reading_at, reset_scale, useScaleStore } from "./scale_store";

// The page's clock, set by the test.
let now = 1000;
vi.spyOn(performance, "now").mockImplementation(() => now);

const read = (value: number, at: number) => {
  now = at;
  useScaleStore.setState({ weight: { value, unit: "kg", is_stable: true }, isConnected: true });
};

afterEach(() => reset_scale());

describe("what the scale read at a moment", () => {
  it("is the reading that stood then, not the one the page has by the time it gets to the key", () => {
    now = 1000;
    reset_scale();
    read(0.972, 2000);
    read(0.576, 2500);
    now = 2600;
    useScaleStore.setState({ isConnected: false });
    expect(reading_at(999)).toEqual({ at: 1000, value: 0, connected: false });
    expect(reading_at(1500)).toMatchObject({ value: 0, connected: false });
    expect(reading_at(2000)).toMatchObject({ value: 0.972, connected: true });
    expect(reading_at(2499)).toMatchObject({ value: 0.972, connected: true });
    expect(reading_at(2500)).toMatchObject({ value: 0.576, connected: true });
    expect(reading_at(2600)).toMatchObject({ value: 0.576, connected: false });
    // The same reading again (the scale repeats a resting one) is no new moment.
    read(0.576, 2700);
    expect(reading_at(2650)).toMatchObject({ value: 0.576, connected: false });
  });

  // The page noted each reading as it got to it: behind a busy page a weight read before a key
  // was noted after it, and the key took the weight before.
  it("counts a stamped reading from when the scale read it, however late the page got to it", () => {
    const wall = vi.spyOn(Date, "now").mockReturnValue(1_000_000);
    try {
      now = 1000;
      reset_scale();
      read(0.972, 2000);
      now = 3000;
      useScaleStore.setState({ isConnected: false });
      // Read 1.5 s before the page, at 4000, got to it.
      now = 4000;
      useScaleStore.setState({ weight: { value: 0.576, unit: "kg", is_stable: true, read_at_ms: 998_500 }, isConnected: true });
      expect(reading_at(2400)).toMatchObject({ value: 0.972, connected: true });
      expect(reading_at(2600)).toMatchObject({ value: 0.576, connected: true });
      // What was noted after the reading's moment stood with it.
      expect(reading_at(3500)).toMatchObject({ value: 0.576, connected: false });
      expect(reading_at(4100)).toMatchObject({ value: 0.576, connected: true });
    } finally {
      wall.mockRestore();
    }
  });

  it.each([
    ["from the future", 1_000_500],
    ["from before the two minutes kept", 1_000_000 - 130_000],
    ["that is no number", Number.NaN],
  ])("counts a reading with a stamp %s from when the page got it", (_name, read_at_ms) => {
    const wall = vi.spyOn(Date, "now").mockReturnValue(1_000_000);
    try {
      now = 1000;
      reset_scale();
      read(0.972, 2000);
      now = 4000;
      useScaleStore.setState({ weight: { value: 0.576, unit: "kg", is_stable: true, read_at_ms }, isConnected: true });
      expect(reading_at(3999).value).toBe(0.972);
      expect(reading_at(4000).value).toBe(0.576);
    } finally {
      wall.mockRestore();
    }
  });

  it("keeps two minutes: what stood before that is the oldest kept", () => {
    now = 0;
    reset_scale();
    for (let t = 1000; t <= 300_000; t += 1000) read(t / 1e6, t);
    expect(reading_at(300_000).value).toBe(0.3);
    expect(reading_at(181_500).value).toBe(0.181);
    expect(reading_at(10_000).value).toBe(reading_at(179_000).value);
  });

  it("takes a key's own stamp, or now when it is on another clock or ahead", () => {
    now = 5000;
    expect(moment_of({ timeStamp: 4200 })).toBe(4200);
    expect(moment_of({ timeStamp: 5003 })).toBe(5000);
    expect(moment_of({ timeStamp: Date.now() })).toBe(5000);
    expect(moment_of({ timeStamp: 0 })).toBe(5000);
    expect(moment_of()).toBe(5000);
  });
});
