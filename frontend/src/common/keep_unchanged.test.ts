import { describe, expect, it } from "vitest";
import { keep_unchanged } from "./keep_unchanged";

const a = { id: "A", name: "Ayran", price: 10 };
const b = { id: "B", name: "Simit", price: 5 };

describe("keep_unchanged", () => {
  const previous = [a, b];

  it("answers the old list itself when every record is the same", () => {
    expect(keep_unchanged(previous, [{ ...a }, { ...b }])).toBe(previous);
  });

  it("keeps the unchanged records and takes the changed, new and moved ones from the new list", () => {
    const changed = { ...b, price: 6 };
    const added = { id: "C", name: "Çay", price: 3 };
    const out = keep_unchanged(previous, [added, changed, { ...a }]);
    expect(out).toEqual([added, changed, a]);
    expect(out[1]).toBe(changed);
    expect(out[2]).toBe(a);
  });

  it("drops removed records and tells a record whose key set differs from an equal one", () => {
    const out = keep_unchanged<{ id: string }>(previous, [{ ...a, extra: null } as { id: string }]);
    expect(out).toHaveLength(1);
    expect(out[0]).not.toBe(a);
    expect(keep_unchanged(previous, [{ ...a }])).toEqual([a]);
  });
});
