import { useState, type InputHTMLAttributes } from "react";

// The text a number field shows for a value held as a number. The field keeps what was typed
// while that text still reads as the held value, so clearing it leaves it empty (instead of
// putting "0" back, which turns the next keys into "0180") and "1.50" is not cut to "1.5"; a
// value set from elsewhere (a reset, a loaded record) replaces the text.
export function useNumberText<T>(value: T, parse: (text: string) => T, shown: (value: T) => string = default_shown): [string, (text: string) => void] {
  const [text, setText] = useState(() => shown(value));
  const [held, setHeld] = useState(value);
  if (!Object.is(value, held)) {
    setHeld(value);
    if (!Object.is(parse(text), value)) setText(shown(value));
  }
  return [text, setText];
}

function default_shown(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

type NumberInputProps<T> = Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange"> & {
  value: T;
  // What a text stores, an empty one included.
  parse: (text: string) => T;
  onValueChange: (value: T) => void;
};

// A number input over a value held as a number (see useNumberText).
export function NumberInput<T>({ value, parse, onValueChange, ...rest }: NumberInputProps<T>) {
  const [text, setText] = useNumberText(value, parse);
  return (
    <input
      {...rest}
      type="number"
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onValueChange(parse(e.target.value));
      }}
    />
  );
}
