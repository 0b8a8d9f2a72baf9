import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { number_of } from "./format";
import { NumberInput } from "./NumberInput";

let held: number;

function Field({ start, parse = number_of }: { start: number; parse?: (text: string) => number }) {
  const [value, setValue] = useState(start);
  held = value;
  return (
    <>
      <NumberInput aria-label="Tutar" value={value} parse={parse} onValueChange={setValue} />
      <button onClick={() => setValue(7)}>Sıfırla</button>
    </>
  );
}

const field = () => screen.getByLabelText("Tutar") as HTMLInputElement;

afterEach(cleanup);

describe("a number field over a held number", () => {
  // Each step is the field's text after one more key, as the browser reports typing.
  const atLeastOne = (t: string) => Math.max(1, parseInt(t, 10) || 1);
  it.each([
    ["cleared, it stays empty and holds what an empty text stores", 5, number_of, [""], 0],
    ["cleared and typed again, it shows the typed digits", 0, number_of, ["", "1", "18", "180"], 180],
    ["a trailing zero stays as typed", 1, number_of, ["1.5", "1.50"], 1.5],
    ["an empty text may store another value than 0", 3, atLeastOne, [""], 1],
    ["the empty text of such a field takes the next keys", 3, atLeastOne, ["", "4"], 4],
  ])("%s", (_name, start, parse, steps, stored) => {
    render(<Field start={start} parse={parse} />);
    expect(field().value).toBe(String(start));
    for (const text of steps) {
      fireEvent.change(field(), { target: { value: text } });
      expect(field().value).toBe(text);
    }
    expect(held).toBe(stored);
  });

  it("shows a value set from elsewhere in place of the typed text", () => {
    render(<Field start={2} />);
    fireEvent.change(field(), { target: { value: "" } });
    fireEvent.click(screen.getByText("Sıfırla"));
    expect(field().value).toBe("7");
  });
});
