// The counter's view of the scale: the last reading, the link state and the tare. Components
// pick the figures they show, so a resting weight that the scale repeats every second redraws
// nothing.
import { useEffect } from "react";
import { create } from "zustand";
import type { ScaleReading } from "../common/records";
import { subscribe_scale } from "../common/use_scale";

export interface ScaleState {
  weight: ScaleReading;
  isConnected: boolean;
  // Kilograms taken off every weighed line; counter state, 0 each time the counter opens.
  tare: number;
  setTare: (kg: number) => void;
}

const initial = () => ({ weight: { value: 0, unit: "kg", is_stable: false }, isConnected: false, tare: 0 });

export const useScaleStore = create<ScaleState>()((set) => ({
  ...initial(),
  setTare: (tare) => set({ tare }),
}));

// What the scale read and whether it was linked, each with the page's time it stood from, over
// the last two minutes: a weighed line takes what stood when its key was pressed, however late
// the page handles the key or the reading (both queue behind a busy page).
interface Stood {
  at: number;
  value: number;
  connected: boolean;
}
const KEEP_MS = 120_000;
let stood: Stood[] = [];

// When a reading was taken, on the page's clock. The native side stamps each reading with the
// wall clock as it reads it; its age on that clock is taken off the page's own, so a reading a
// busy page got to late counts from when the scale showed it. One without a stamp, or with a
// stamp from the future or from before what is kept, counts from now.
function taken_at(w: ScaleReading, now: number): number {
  const t = w.read_at_ms;
  if (typeof t !== "number" || !Number.isFinite(t)) return now;
  const age = Date.now() - t;
  return age >= 0 && age < KEEP_MS ? now - age : now;
}

function note(s: ScaleState, at: number): void {
  const now = performance.now();
  // Kept in the order they stood; what was noted after a reading's moment stood with it.
  let i = stood.length;
  while (i > 0 && stood[i - 1].at > at) --i;
  stood.splice(i, 0, { at, value: s.weight.value, connected: s.isConnected });
  for (let j = i + 1; j < stood.length; ++j) stood[j] = { ...stood[j], value: s.weight.value };
  // The oldest kept is the one that stood two minutes ago.
  let drop = 0;
  while (drop + 1 < stood.length && stood[drop + 1].at <= now - KEEP_MS) ++drop;
  if (drop > 0) stood = stood.slice(drop);
}

useScaleStore.subscribe((s, prev) => {
  const now = performance.now();
  if (s.weight.value !== prev.weight.value) note(s, taken_at(s.weight, now));
  if (s.isConnected !== prev.isConnected) note(s, now);
});

export function reset_scale(): void {
  stood = [];
  useScaleStore.setState(initial());
  note(useScaleStore.getState(), performance.now());
}

// The reading and the link as they stood at `at` (the page's clock): before the first one kept,
// the first.
export function reading_at(at: number): { value: number; connected: boolean } {
  for (let i = stood.length - 1; i >= 0; --i) if (stood[i].at <= at) return stood[i];
  if (stood.length > 0) return stood[0];
  const s = useScaleStore.getState();
  return { value: s.weight.value, connected: s.isConnected };
}

// When a key or a press happened, on the page's clock: its own time stamp, which the web view
// sets as it receives the key, not as the page gets to it. A stamp on another clock, or in the
// future, counts as now.
export function moment_of(e?: { timeStamp: number }): number {
  const now = performance.now();
  const t = e?.timeStamp;
  return typeof t === "number" && t > 0 && t <= now + 1000 ? Math.min(t, now) : now;
}

// What the scale read at a moment: a weighed product takes the reading that stood as its scan's
// Enter (or its tile's press) happened, `at` on the page's clock (see moment_of).
export interface ScaleMoment {
  value: number;
  connected: boolean;
  tare: number;
}

export function scale_moment(at: number = performance.now()): ScaleMoment {
  const { value, connected } = reading_at(at);
  return { value, connected, tare: useScaleStore.getState().tare };
}

// The weight the counter shows: the reading less the tare.
export function net_weight(s: Pick<ScaleState, "weight" | "tare">): number {
  return s.weight.value - s.tare;
}

// Feeds the store from the native scale events while the calling component is mounted.
export function useScaleFeed(): void {
  useEffect(
    () =>
      subscribe_scale(
        (weight) => useScaleStore.setState({ weight, isConnected: true }),
        (isConnected) => useScaleStore.setState({ isConnected }),
      ),
    [],
  );
}
