import { describe, expect, it } from "vitest";
import { merge_classes } from "./merge_classes";

describe("merge_classes", () => {
  const cases: Array<[string, Parameters<typeof merge_classes>, string]> = [
    ["a later padding on the same axis replaces the earlier one", ["px-2 py-1", false, "px-4"], "py-1 px-4"],
    ["a general padding followed by an axis padding keeps both", ["p-4", "px-2"], "p-4 px-2"],
    ["an axis padding followed by a general padding leaves the general one", ["px-2", "p-4"], "p-4"],
    ["an object contributes only its truthy members", [{ a: true, b: 0 }], "a"],
    ["false, null, undefined, 0 and empty texts are skipped", [false, null, undefined, 0, "", "x"], "x"],
    ["numbers are taken as they are", [1, "y"], "1 y"],
    ["arrays are flattened recursively", [["a", ["b", { c: true }]], "d"], "a b c d"],
    ["object members keep their order", [{ z: 1, a: "yes", m: null }], "z a"],
    ["classes tailwind does not know stay", ["glass custom-scrollbar", "glass-x"], "glass custom-scrollbar glass-x"],
    ["the later colour of the same property wins", ["bg-primary text-foreground", "bg-card"], "text-foreground bg-card"],
    ["different variants do not conflict", ["bg-card hover:bg-accent", "dark:bg-secondary"], "bg-card hover:bg-accent dark:bg-secondary"],
    ["the same variant conflicts", ["hover:bg-accent", "hover:bg-primary"], "hover:bg-primary"],
    ["opacity steps conflict with the plain colour", ["bg-primary", "bg-primary/10"], "bg-primary/10"],
    ["no arguments give an empty text", [], ""],
  ];

  it.each(cases)("%s", (_name, args, expected) => {
    expect(merge_classes(...args)).toBe(expected);
  });
});
