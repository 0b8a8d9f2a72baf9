import { useEffect, useState } from "react";
import { listen_event } from "../shell/ipc";
import type { ScaleReading } from "./records";

// Listens to the native "scale-weight" and "scale-status" events until the answered function
// is called. A reading means the scale is connected.
export function subscribe_scale(onReading: (weight: ScaleReading) => void, onStatus: (connected: boolean) => void): () => void {
  let alive = true;
  const stops: Array<() => Promise<void>> = [];
  const keep = (stop: () => Promise<void>) => {
    if (alive) stops.push(stop);
    else void stop().catch(() => undefined);
  };
  listen_event<ScaleReading>("scale-weight", (e) => onReading(e.payload))
    .then(keep)
    .catch((err) => console.error("scale-weight listener:", err));
  listen_event<boolean>("scale-status", (e) => onStatus(Boolean(e.payload)))
    .then(keep)
    .catch((err) => console.error("scale-status listener:", err));
  return () => {
    alive = false;
    for (const stop of stops) void stop().catch(() => undefined);
  };
}

// The scale's last reading and link state. Each user keeps its own copy; nothing is asked of
// the native side.
export function useScale(): { weight: ScaleReading; isConnected: boolean } {
  const [weight, setWeight] = useState<ScaleReading>({ value: 0, unit: "kg", is_stable: false });
  const [isConnected, setConnected] = useState(false);

  useEffect(
    () =>
      subscribe_scale(
        (reading) => {
          setWeight(reading);
          setConnected(true);
        },
        setConnected,
      ),
    [],
  );

  return { weight, isConnected };
}
