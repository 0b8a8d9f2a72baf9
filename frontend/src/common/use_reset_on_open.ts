import { useState } from "react";

// Runs `reset` (state setters of the calling component) while rendering the first frame of
// each opening, so a dialog never shows the last opening's values and a reload behind an open
// dialog never wipes what was typed. Side effects (loading) still belong in an effect.
export function useResetOnOpen(open: boolean, reset: () => void): void {
  const [wasOpen, setWasOpen] = useState(false);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) reset();
  }
}
