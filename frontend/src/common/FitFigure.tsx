import type { CSSProperties, ReactNode } from "react";

// Widths of the characters of a figure in em, at the heaviest weight, rounded up: digits,
// the lira sign and capitals are the widest, separators the narrowest.
function char_em(c: string): number {
  if (c === "." || c === "," || c === ":" || c === " ") return 0.4;
  if (c === "%" || c === "—") return 0.95;
  return /[0-9₺+-]/.test(c) ? 0.76 : 0.82;
}

// How wide a figure is in em, so its size can be chosen before it is drawn.
export function figure_em(text: string): number {
  let em = 0;
  for (const c of text) em += char_em(c);
  return Math.max(em, 1);
}

// A card's figure that keeps inside its card at any window size: its size follows the width
// of the box it stands in (a "figure-box" element) and the length of its text, between
// 0.8125rem and `largest`; a figure too long even at the smallest size wraps inside the box.
export default function FitFigure({
  text,
  measure = text,
  largest = "1.5rem",
  className = "",
  testId = "figure",
  children,
}: {
  text: string;
  // The text the size is chosen for, when children add to the figure.
  measure?: string;
  largest?: string;
  className?: string;
  testId?: string;
  children?: ReactNode;
}) {
  const style = { "--figure-em": figure_em(measure), "--figure-max": largest } as CSSProperties;
  return (
    <div className={"figure-fit font-black tabular-nums " + className} style={style} data-testid={testId}>
      {text}
      {children}
    </div>
  );
}
