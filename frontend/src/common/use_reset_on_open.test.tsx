import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useLayoutEffect, useRef, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { useResetOnOpen } from "./use_reset_on_open";

function NameDialog({ open, name, frames }: { open: boolean; name: string; frames: string[] }) {
  const [value, setValue] = useState("");
  const input = useRef<HTMLInputElement>(null);
  useResetOnOpen(open, () => setValue(name));
  // What each committed frame shows, before the browser paints it.
  useLayoutEffect(() => {
    if (input.current) frames.push(input.current.value);
  });
  if (!open) return null;
  return <input ref={input} aria-label="Ad" value={value} onChange={(e) => setValue(e.target.value)} />;
}

afterEach(cleanup);

describe("state reset at each opening", () => {
  it("never draws a frame with the last opening's values", () => {
    const frames: string[] = [];
    const { rerender } = render(<NameDialog open name="Ayşe" frames={frames} />);
    expect(screen.getByLabelText<HTMLInputElement>("Ad").value).toBe("Ayşe");
    rerender(<NameDialog open={false} name="Ayşe" frames={frames} />);
    frames.length = 0;
    rerender(<NameDialog open name="Veli" frames={frames} />);
    expect(frames).toEqual(["Veli"]);
  });

  it("keeps what was typed when the record changes behind the open dialog", () => {
    const frames: string[] = [];
    const { rerender } = render(<NameDialog open name="Ayşe" frames={frames} />);
    fireEvent.change(screen.getByLabelText("Ad"), { target: { value: "Ayşe Kaya" } });
    rerender(<NameDialog open name="Ayşe (yeniden yüklendi)" frames={frames} />);
    expect(screen.getByLabelText<HTMLInputElement>("Ad").value).toBe("Ayşe Kaya");
  });
});
