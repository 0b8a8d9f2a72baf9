import type { CSSProperties } from "react";

// A slow breathing glow behind the splash and the first-run wizard: a soft radial gradient
// (the look of a heavily blurred circle without a blur filter), scaled and faded by the
// `ambient-glow` animation of index.css in `rate` steps a second: each step redraws everything
// the glow covers, and the slow glows change too little between steps for the eye to see them.
export default function AmbientGlow({
  className,
  color,
  scale,
  opacity,
  seconds,
  delay = 0,
  rate = 2,
}: {
  className: string;
  color: string;
  scale: number;
  opacity: [number, number];
  seconds: number;
  delay?: number;
  rate?: number;
}) {
  const style = {
    "--glow-color": color,
    "--glow-scale": scale,
    "--glow-from": opacity[0],
    "--glow-to": opacity[1],
    "--glow-steps": Math.max(2, Math.round((seconds / 2) * rate)),
    animationDuration: `${seconds}s`,
    animationDelay: `${delay}s`,
  } as CSSProperties;
  return <div aria-hidden className={`ambient-glow ${className}`} style={style} />;
}
