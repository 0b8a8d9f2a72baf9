import { describe, expect, it } from "vitest";
import { KeptCodes, typed_text, waiting_note } from "./scan_keys";

describe("KeptCodes", () => {
  it("keeps the codes in order with their moments, puts a code taken back first, and counts what it drops", () => {
    const kept = new KeptCodes<number>();
    kept.keep("123", 2);
    kept.keep("45", 4);
    const a = kept.take()!;
    expect(a).toEqual({ code: "123", moment: 2 });
    kept.put_back(a);
    expect(kept.codes).toEqual([
      { code: "123", moment: 2 },
      { code: "45", moment: 4 },
    ]);
    expect(kept.clear()).toBe(2);
    expect([kept.codes.length, kept.take()]).toEqual([0, undefined]);
  });
});

describe("typed_text", () => {
  it.each([
    ["", 0, 0, "8", "8"],
    ["1234", 0, 4, "8", "8"],
    ["1234", 4, 4, "8", "12348"],
    // Only a code wholly selected is replaced.
    ["1234", 1, 4, "8", "12348"],
    ["1234", null, null, "8", "12348"],
  ] as const)("%j selected %j–%j, typed %j: %j", (value, start, end, typed, out) => {
    expect(typed_text(value, start, end, typed)).toBe(out);
  });
});

it("names the codes waiting, and nothing when none wait", () => {
  expect([waiting_note(0), waiting_note(2)]).toEqual([null, "2 barkod bekliyor; pencere kapanınca eklenecek."]);
});
