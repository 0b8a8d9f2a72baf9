// Nothing that repeats without end may move continuously: without a GPU each frame of such an
// animation is drawn in software, and a turning icon costs a core and slows the keys. An endless
// animation must step, and hold each step at least a quarter of a second.
//
// The style sheet is the page's own (index.css through Tailwind, with every class the sources
// use); the screens that set animations in inline styles are rendered and their elements read.
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it } from "vitest";
import sheet from "./index.css?inline";
import library_sheet from "sweetalert2/dist/sweetalert2.css?raw";
import SetupWizard from "./shell/SetupWizard";
import SplashScreen from "./shell/SplashScreen";

const MIN_HOLD_S = 0.25; // four steps a second at most

// ---- A small CSS reader: blocks with their preludes, declarations and nested blocks.

interface Block {
  prelude: string;
  decls: [string, string][];
  children: Block[];
}

function without_comments(css: string): string {
  let out = "";
  for (let i = 0; i < css.length; ) {
    const c = css[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < css.length && css[j] !== c) j += css[j] === "\\" ? 2 : 1;
      out += css.slice(i, j + 1);
      i = j + 1;
    } else if (css.startsWith("/*", i)) {
      const end = css.indexOf("*/", i + 2);
      i = end < 0 ? css.length : end + 2;
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

function declaration(text: string): [string, string] | null {
  const t = text.trim();
  const colon = t.indexOf(":");
  if (colon <= 0 || t.startsWith("@")) return null;
  return [t.slice(0, colon).trim().toLowerCase(), t.slice(colon + 1).trim()];
}

function parse_css(css: string): Block[] {
  const root: Block = { prelude: "", decls: [], children: [] };
  const stack = [root];
  let buf = "";
  let parens = 0;
  let quote = "";
  const flush = () => {
    const d = declaration(buf);
    if (d) stack.at(-1)!.decls.push(d);
    buf = "";
  };
  for (const c of without_comments(css)) {
    if (quote) {
      buf += c;
      if (c === quote) quote = "";
    } else if (c === '"' || c === "'") {
      buf += c;
      quote = c;
    } else if (c === "(") {
      parens++;
      buf += c;
    } else if (c === ")") {
      parens--;
      buf += c;
    } else if (parens > 0) {
      buf += c;
    } else if (c === "{") {
      const block: Block = { prelude: buf.trim(), decls: [], children: [] };
      stack.at(-1)!.children.push(block);
      stack.push(block);
      buf = "";
    } else if (c === "}") {
      flush();
      stack.pop();
    } else if (c === ";") {
      flush();
    } else {
      buf += c;
    }
  }
  return root.children;
}

// Splits at commas or white space outside parentheses.
function split_top(value: string, by: "," | " "): string[] {
  const out: string[] = [];
  let depth = 0;
  let cur = "";
  for (const c of value) {
    if (c === "(") depth++;
    if (c === ")") depth--;
    if (depth === 0 && (by === "," ? c === "," : /\s/.test(c))) {
      if (cur.trim()) out.push(cur.trim());
      cur = "";
    } else {
      cur += c;
    }
  }
  if (cur.trim()) out.push(cur.trim());
  return out;
}

// ---- What the sheet holds.

interface Rule {
  selector: string;
  decls: [string, string][];
}
interface Keyframes {
  // Offsets from 0 to 1, each with the timing function its keyframe names, if any.
  frames: { at: number; timing?: string }[];
}

function read_sheet(css: string) {
  const rules: Rule[] = [];
  const keyframes = new Map<string, Keyframes>();
  const vars = new Map<string, Set<string>>();
  const walk = (blocks: Block[], parent: string) => {
    for (const b of blocks) {
      for (const [p, v] of b.decls) if (p.startsWith("--")) (vars.get(p) ?? vars.set(p, new Set()).get(p)!).add(v);
      const kf = /^@(?:-webkit-)?keyframes\s+(\S+)/.exec(b.prelude);
      if (kf) {
        const frames: Keyframes["frames"] = [];
        for (const f of b.children) {
          const timing = f.decls.find(([p]) => p === "animation-timing-function")?.[1];
          for (const at of split_top(f.prelude, ",")) {
            const offset = at === "from" ? 0 : at === "to" ? 1 : parseFloat(at) / 100;
            frames.push({ at: offset, timing });
          }
        }
        keyframes.set(kf[1], { frames });
        continue;
      }
      let selector = parent;
      if (!b.prelude.startsWith("@")) {
        selector = parent
          ? split_top(b.prelude, ",")
              .map((s) => (s.includes("&") ? s.replaceAll("&", `:is(${parent})`) : `:is(${parent}) ${s}`))
              .join(", ")
          : b.prelude;
      }
      if (b.decls.some(([p]) => p === "animation" || p.startsWith("animation-"))) rules.push({ selector, decls: b.decls });
      walk(b.children, selector);
    }
  };
  walk(parse_css(css), "");
  return { rules, keyframes, vars };
}

// ---- An animation as the declarations give it.

interface Animation {
  name: string;
  duration: string;
  timing: string;
  iterations: string;
}

const TIMING = /^(linear|ease|ease-in|ease-out|ease-in-out|step-start|step-end|(cubic-bezier|steps|linear)\(.*\))$/;
const KEYWORDS = new Set(["normal", "reverse", "alternate", "alternate-reverse", "none", "forwards", "backwards", "both", "running", "paused"]);

function shorthand(one: string): Animation {
  const a: Animation = { name: "none", duration: "0s", timing: "ease", iterations: "1" };
  let times = 0;
  let named = false;
  for (const t of split_top(one, " ")) {
    if (/^-?[\d.]+m?s$/.test(t)) {
      if (times++ === 0) a.duration = t;
    } else if (TIMING.test(t)) {
      a.timing = t;
    } else if (t === "infinite" || /^[\d.]+$/.test(t)) {
      a.iterations = t;
    } else if (!KEYWORDS.has(t) || (t === "none" && !named)) {
      a.name = t;
      named = true;
    }
  }
  return a;
}

const LONGHANDS: Record<string, keyof Animation> = {
  "animation-name": "name",
  "animation-duration": "duration",
  "animation-timing-function": "timing",
  "animation-iteration-count": "iterations",
};

// The animations that the declarations, in order, leave (later ones win).
function animations_of(decls: [string, string][]): Animation[] {
  let list: Animation[] = [];
  for (const [p, v] of decls) {
    if (p === "animation") list = split_top(v, ",").map(shorthand);
    const key = LONGHANDS[p];
    if (!key) continue;
    const values = split_top(v, ",");
    if (list.length === 0) list = values.map(() => shorthand("none"));
    list = list.map((a, i) => ({ ...a, [key]: values[i % values.length] }));
  }
  return list;
}

// Every reading of `value` with its var()s replaced from `own` (an element's inline custom
// properties) or else from any definition in the sheet; null where one has none.
function resolve(value: string, own: Map<string, string>, sheetVars: Map<string, Set<string>>, depth = 0): string[] | null {
  const m = /var\(\s*(--[\w-]+)\s*(?:,([^()]*(?:\([^()]*\)[^()]*)*))?\)/.exec(value);
  if (!m) return [value];
  if (depth > 10) return null;
  const choices = own.has(m[1]) ? [own.get(m[1])!] : [...(sheetVars.get(m[1]) ?? [])];
  if (choices.length === 0 && m[2] !== undefined) choices.push(m[2].trim());
  if (choices.length === 0) return null;
  const out: string[] = [];
  for (const c of choices) {
    const r = resolve(value.slice(0, m.index) + c + value.slice(m.index + m[0].length), own, sheetVars, depth + 1);
    if (!r) return null;
    out.push(...r);
  }
  return out;
}

const seconds = (t: string) => (t.endsWith("ms") ? parseFloat(t) / 1000 : parseFloat(t));

// Why an animation breaks the rule, or null when it keeps it.
function fault(a: Animation, keyframes: Map<string, Keyframes>): string | null {
  if (a.name === "none" || a.iterations !== "infinite") return null;
  const duration = seconds(a.duration);
  if (!(duration > 0)) return null;
  const kf = keyframes.get(a.name)?.frames ?? [];
  const offsets = [...new Set([0, 1, ...kf.map((f) => f.at)])].sort((x, y) => x - y);
  for (let i = 0; i + 1 < offsets.length; ++i) {
    const span = (offsets[i + 1] - offsets[i]) * duration;
    if (span <= 0) continue;
    const timing = kf.find((f) => f.at === offsets[i] && f.timing)?.timing ?? a.timing;
    let holds: number;
    if (timing === "step-start" || timing === "step-end") {
      holds = 1;
    } else {
      const s = /^steps\(\s*(\d+)\s*(?:,\s*([\w-]+)\s*)?\)$/.exec(timing);
      if (!s) return `${a.name} ${a.duration} ${timing} repeats without end and moves continuously`;
      const n = Number(s[1]);
      const position = s[2] ?? "jump-end";
      holds = position === "jump-none" ? n - 1 : position === "jump-both" ? n + 1 : n;
    }
    const hold = span / holds;
    if (hold < MIN_HOLD_S - 1e-9) return `${a.name} ${a.duration} ${timing} holds a step ${hold.toFixed(3)} s (${(1 / hold).toFixed(1)} a second)`;
  }
  return null;
}

// The faults of the animations that `decls` leave, each var() read from `own` (the element's
// inline custom properties) or the sheet; `unread` when a value names a var() that nothing sets
// (only a rendered element can finish it).
function faults_of(decls: [string, string][], own: Map<string, string>, read: ReturnType<typeof read_sheet>): { faults: string[]; unread: boolean } {
  let unread = false;
  // Every reading of the declarations, one list of them per combination of their var()s.
  let readings: [string, string][][] = [[]];
  for (const [p, v] of decls) {
    if (p !== "animation" && !p.startsWith("animation-")) continue;
    const values = resolve(v, own, read.vars);
    if (!values) {
      unread = true;
      continue;
    }
    readings = readings.flatMap((r) => values.map((x): [string, string][] => [...r, [p, x]]));
  }
  const faults = readings.flatMap((r) => animations_of(r).map((a) => fault(a, read.keyframes)));
  return { faults: [...new Set(faults.filter((f): f is string => f !== null))], unread };
}

// ---- The page's sources.

// Each source file of the page (tests left out) by its path under src/, with its text.
const SOURCES = new Map(
  Object.entries(import.meta.glob<string>(["./**/*.{ts,tsx}", "!./**/*.test.{ts,tsx}"], { query: "?raw", import: "default", eager: true })).map(
    ([p, t]) => [p.slice(2), t],
  ),
);

// The screens whose inline styles animate, rendered so their elements can be read.
const RENDERED: Record<string, () => ReactElement> = {
  "shell/SplashScreen.tsx": () => <SplashScreen />,
  "shell/SetupWizard.tsx": () => <SetupWizard onComplete={() => undefined} />,
};

function inline_decls(el: Element): [string, string][] {
  return (el.getAttribute("style") ?? "")
    .split(";")
    .map(declaration)
    .filter((d): d is [string, string] => d !== null);
}

afterEach(cleanup);

describe("endless animations", () => {
  const read = read_sheet(sheet);

  it("reads the page's style sheet with the animations its classes bring", () => {
    // A check that read nothing would pass anything.
    expect(read.keyframes.has("spin")).toBe(true);
    expect(read.rules.some((r) => r.selector === ".animate-spin")).toBe(true);
    expect(read.rules.some((r) => r.selector === ".ambient-glow")).toBe(true);
    // The reader itself, on rules the page does not have.
    const bad = read_sheet(`
      @keyframes a { to { opacity: 0 } }
      @keyframes b { 0%, 100% { opacity: 1 } 50% { opacity: 0 } }
      :root { --slow: a 2s steps(8) infinite; }
      .x { animation: a 1s linear infinite; }
      .y { animation: b 2s steps(8, jump-none) infinite; }
      .z { animation: var(--slow); }
      .w { animation: a 2s steps(8) infinite; animation-duration: 1s; }
      .v { animation: a 1s linear 3; }`);
    const f = (sel: string) => faults_of(bad.rules.find((r) => r.selector === sel)!.decls, new Map(), bad).faults;
    expect(f(".x")).toEqual(["a 1s linear repeats without end and moves continuously"]);
    expect(f(".y")).toEqual(["b 2s steps(8, jump-none) holds a step 0.143 s (7.0 a second)"]);
    expect(f(".z")).toEqual([]);
    expect(f(".w")).toEqual(["a 1s steps(8) holds a step 0.125 s (8.0 a second)"]);
    expect(f(".v")).toEqual([]);
  });

  it("none in the style sheet moves continuously or steps more than four times a second", () => {
    const faults = read.rules.flatMap((r) => faults_of(r.decls, new Map(), read).faults.map((f) => `${r.selector}: ${f}`));
    expect(faults).toEqual([]);
  });

  it("none set by a screen's inline styles, and every screen that sets one is rendered here", () => {
    // A file that writes animation styles inline is rendered here, or each screen that uses it is.
    const text = SOURCES;
    // `animation: false` is the dialog library's switch that turns its motions off, no style.
    const inline = [...text].filter(([, t]) => /\banimation(Name|Duration|TimingFunction|IterationCount|Delay)?\s*:(?!\s*false\b)/.test(t)).map(([f]) => f);
    expect(inline.length).toBeGreaterThan(0);
    for (const f of inline) {
      if (f in RENDERED) continue;
      const module = f.replace(/\.tsx?$/, "");
      const users = [...text].filter(([u, t]) => u !== f && (t.includes(`from "./${module.split("/").pop()}"`) || t.includes(`from "../${module}"`))).map(([u]) => u);
      expect(users.length, f).toBeGreaterThan(0);
      expect(users.filter((u) => !(u in RENDERED)), `screens that use ${f}, not rendered here`).toEqual([]);
    }

    // Rules that only an element can finish (their steps or duration are the element's).
    const open = read.rules.filter((r) => faults_of(r.decls, new Map(), read).unread);
    const checked = new Set<Rule>();
    const faults: string[] = [];
    for (const [file, screen] of Object.entries(RENDERED)) {
      const { container } = render(screen());
      for (const el of container.querySelectorAll("*")) {
        const inline_style = inline_decls(el);
        const own = new Map(inline_style.filter(([p]) => p.startsWith("--")));
        const matched = read.rules.filter((r) => {
          try {
            return el.matches(r.selector);
          } catch {
            return false;
          }
        });
        if (matched.length === 0 && !inline_style.some(([p]) => p.startsWith("animation"))) continue;
        for (const r of matched) checked.add(r);
        const { faults: f, unread } = faults_of([...matched.flatMap((r) => r.decls), ...inline_style], own, read);
        faults.push(...f.map((x) => `${file} <${el.tagName.toLowerCase()} class="${el.getAttribute("class")}">: ${x}`));
        if (unread) faults.push(`${file} <${el.tagName.toLowerCase()} class="${el.getAttribute("class")}">: an endless animation whose steps or duration nothing sets`);
      }
      cleanup();
    }
    expect(faults).toEqual([]);
    expect(open.filter((r) => !checked.has(r)).map((r) => r.selector)).toEqual([]);
    expect(checked.has(read.rules.find((r) => r.selector === ".ambient-glow")!)).toBe(true);
  });

  it("none comes from motion's repeats or the message library's own loader", () => {
    expect(SOURCES.size).toBeGreaterThan(50);
    for (const [file, text] of SOURCES) {
      expect(/\brepeat\s*:\s*(Infinity|Number\.POSITIVE_INFINITY)/.test(text), file).toBe(false);
      // The library's loader turns continuously: no message shows it.
      expect(/showLoading|showLoaderOnConfirm/.test(text), file).toBe(false);
    }
    const library = read_sheet(library_sheet);
    const endless = library.rules.filter((r) => faults_of(r.decls, new Map(), library).faults.length > 0).map((r) => r.selector);
    expect(endless).toEqual(["div:where(.swal2-container) div:where(.swal2-loader)"]);
  });
});
