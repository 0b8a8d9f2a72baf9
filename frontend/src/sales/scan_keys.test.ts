import { describe, expect, it } from "vitest";
import { KeptCodes, typed_text, waiting_note } from "./scan_keys";

describe("KeptCodes", () => {
  it("keeps whole scans in order with the moment of each Enter; an Enter after no characters belongs to none", () => {
    const kept = new KeptCodes<number>();
    expect(kept.end(1)).toBe(false);
    for (const ch of "123") kept.type(ch);
    expect(kept.scanning).toBe(true);
    expect(kept.end(2)).toBe(true);
    expect(kept.end(3)).toBe(false);
    for (const ch of "45") kept.type(ch);
    expect(kept.end(4)).toBe(true);
    expect(kept.codes).toEqual([
      { code: "123", moment: 2 },
      { code: "45", moment: 4 },
    ]);
  });

  it("drops the characters before an Escape or a Tab, and puts a code taken back first", () => {
    const kept = new KeptCodes<null>();
    kept.type("9");
    kept.reset();
    expect([kept.scanning, kept.end(null)]).toEqual([false, false]);
    for (const c of ["A", "B"]) {
      kept.type(c);
      kept.end(null);
    }
    const a = kept.take()!;
    kept.put_back(a);
    expect(kept.codes.map((c) => c.code)).toEqual(["A", "B"]);
    kept.type("7");
    expect(kept.take_partial()).toBe("7");
    expect(kept.scanning).toBe(false);
    kept.type("8");
    expect(kept.clear()).toBe(2);
    expect([kept.codes.length, kept.scanning]).toEqual([0, false]);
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
