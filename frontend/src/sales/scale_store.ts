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

export function reset_scale(): void {
  useScaleStore.setState(initial());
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
