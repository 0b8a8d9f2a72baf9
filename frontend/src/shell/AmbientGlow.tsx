import type { CSSProperties } from "react";

// A slow breathing glow behind the splash and the first-run wizard: a soft radial gradient
// (the look of a heavily blurred circle without a blur filter), scaled and faded by the
// `ambient-glow` animation of index.css in a few steps a second.
export default function AmbientGlow({
  className,
  color,
  scale,
  opacity,
  seconds,
  delay = 0,
}: {
  className: string;
  color: string;
  scale: number;
  opacity: [number, number];
  seconds: number;
  delay?: number;
}) {
  const style = {
    "--glow-color": color,
    "--glow-scale": scale,
    "--glow-from": opacity[0],
    "--glow-to": opacity[1],
    // Four steps a second: the glow changes too slowly for the eye to see the steps.
    "--glow-steps": Math.max(2, Math.round(seconds * 2)),
    animationDuration: `${seconds}s`,
    animationDelay: `${delay}s`,
  } as CSSProperties;
  return <div aria-hidden className={`ambient-glow ${className}`} style={style} />;
}
