// The real window under Xvfb (run through window.sh): cold start to the splash and to the first
// screen after it, the CPU of the web process and of the whole process tree over 10 s while
// nothing happens, and the PSS of the tree. Two starts: a fresh installation (the first-run
// wizard) and a store of N products (the sign-in screen, then the counter). At the counter, the
// same CPU while a card payment waits on a terminal that never answers (the counter's own KART,
// then one from the payment panel), and the time from a scan's first key to its toast on the
// screen, idle and during each wait.
//
//   bash bench/ui/window.sh [products]      (default 10000)
// TARNIK_EXE: the program (build/bench/tarnik).
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, openSync, readdirSync, readFileSync, readSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { box, centre, isWeb, key, layout, processTree, screenshot, SIZE, startWindow, stat, stopWindow, typer, webProcess, windowGeometry } from "../../tests/desktop/window.mjs";
import { startDevhost } from "../../tests/e2e/devhost.mjs";
import { heldTerminal } from "../../tests/e2e/peers.mjs";
import { barcode, build, mb, median, ms, PASSWORD, storeHost } from "./stores.mjs";

const products = Number(process.argv[2] ?? 10000);
const exe = process.env.TARNIK_EXE ?? join(build, "tarnik");
process.env.TARNIK_DEVHOST ??= join(build, "tarnik-devhost");
const TICK = 100; // clock ticks per second of /proc/<pid>/stat
const SAMPLE_S = 10;

function pssBytes(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

// CPU ticks of each thread of `pid`, by thread name.
function threads(pid) {
  const out = new Map();
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      const s = stat(`${pid}/task/${tid}`);
      if (s) out.set(`${s.comm}#${tid}`, s.cpu);
    }
  } catch {
    // ended meanwhile
  }
  return out;
}

// CPU (in cores) of the web process and of the tree over `seconds`, and the tree's PSS at the end.
async function idleSample(root, seconds = SAMPLE_S) {
  const before = new Map(processTree(root).map((p) => [p.pid, p.cpu]));
  const web = webProcess(root);
  const webThreads = web ? threads(web.pid) : new Map();
  await sleep(seconds * 1000);
  // TARNIK_BENCH_THREADS=1: where the web process spent its time.
  if (web && process.env.TARNIK_BENCH_THREADS === "1") {
    const busy = [...threads(web.pid)].map(([t, c]) => [t, c - (webThreads.get(t) ?? 0)]).filter(([, d]) => d > 0);
    console.error("web process threads (ticks):", busy.sort((a, b) => b[1] - a[1]).slice(0, 8).join(" "));
  }
  let webCpu = 0;
  let all = 0;
  let pss = 0;
  let webPss = 0;
  for (const p of processTree(root)) {
    const d = p.cpu - (before.get(p.pid) ?? 0);
    all += d;
    const bytes = pssBytes(p.pid);
    pss += bytes;
    if (isWeb(p)) {
      webCpu += d;
      webPss += bytes;
    }
  }
  return { web: webCpu / TICK / seconds, all: all / TICK / seconds, pss, webPss, procs: processTree(root).map((p) => `${p.comm} ${mb(pssBytes(p.pid))}`).join(", ") };
}

// Waits until the web process has used under a tenth of a core for two seconds in a row: a big
// page goes on laying out and drawing for a while after its last command.
async function settle(root, timeoutMs = 300_000) {
  const end = Date.now() + timeoutMs;
  const webTicks = () => processTree(root).filter(isWeb).reduce((n, p) => n + p.cpu, 0);
  let calm = 0;
  while (calm < 2 && Date.now() < end) {
    const before = webTicks();
    await sleep(1000);
    calm = webTicks() - before < TICK / 10 ? calm + 1 : 0;
  }
}

async function until(what, check, timeoutMs = 120_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// True when the screen row from (x, y) is white for `width` pixels: no moment of the splash has
// such a run, the first screens have one in a field or button.
function whiteRun({ x, y, width }) {
  const out = execFileSync("import", ["-window", "root", "-crop", `${Math.round(width)}x1+${Math.round(x)}+${Math.round(y)}`, "-depth", "8", "txt:-"], { encoding: "utf8" });
  const px = [...out.matchAll(/: \((\d+),(\d+),(\d+)/g)];
  return px.length >= Math.round(width) && px.every((m) => Number(m[1]) > 235 && Number(m[2]) > 235 && Number(m[3]) > 235);
}

// Starts the program on `home` and answers the times to the splash and to the first screen
// after it, and the running program. `probe` is a row of that screen that is white (see
// whiteRun); the view is white too until the page paints, so the splash is there once the row
// went dark after the page's first command.
async function coldStart(home, probe) {
  const { proc, ipc, called, startedAt: t0 } = startWindow(exe, home);
  const win = await until("the window", windowGeometry, 60_000);
  const row = { ...probe, x: win.x + probe.x, y: win.y + probe.y };
  await until("the page's first command", () => ipc[0], 60_000);
  const webTicks = () => processTree(proc.pid).filter(isWeb).reduce((n, p) => n + p.cpu, 0);
  const splashAt = await until("the splash", () => !whiteRun(row) && performance.now(), 60_000);
  // The splash's own cost: from a second after it shows (the page's start-up work is done by
  // then) until the next screen.
  await sleep(1000);
  const splashTicks = webTicks();
  const fromAt = performance.now();
  const screenAt = await until("the first screen", () => whiteRun(row) && performance.now(), 60_000);
  const splashCpu = (webTicks() - splashTicks) / TICK / ((screenAt - fromAt) / 1000);
  return { proc, win, ipc, called, splash: splashAt - t0, first: screenAt - t0, splashCpu };
}

// The view takes a press only after it saw the pointer arrive.
async function click(win, b) {
  execFileSync("xdotool", ["mousemove", "--sync", ...centre(win, b)]);
  await sleep(200);
  execFileSync("xdotool", ["mousedown", "1"]);
  await sleep(80);
  execFileSync("xdotool", ["mouseup", "1"]);
}
const type = typer(80);

// The screen as the display keeps it in its frame-buffer file (XWD: a big-endian header, then
// the colour map, then rows of 32-bit pixels, blue first), read a rectangle at a time.
function frameBuffer(file) {
  const fd = openSync(file, "r");
  const head = Buffer.alloc(100);
  readSync(fd, head, 0, head.length, 0);
  const field = (i) => head.readUInt32BE(i * 4);
  if (field(11) !== 32) throw new Error(`${file}: ${field(11)} bits a pixel`);
  const data = field(0) + field(19) * 12;
  const line = field(12);
  return (r) => {
    const [x, y, w, h] = [r.x, r.y, r.width, r.height].map(Math.round);
    const out = Buffer.alloc(w * h * 4);
    for (let k = 0; k < h; ++k) readSync(fd, out, k * w * 4, w * 4, data + (y + k) * line + x * 4);
    return out;
  };
}

// Pixels of two grabs of one rectangle that differ clearly.
function changed(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 60) ++n;
  return n;
}

// A toast covers the rectangle when this many of its pixels changed (its text and icon alone
// are several times as many).
const TOAST_PIXELS = 150;

// Waits until the rectangle has matched `still` (no toast over it) for half a second.
async function noToast(grab, rect, still, timeoutMs = 20_000) {
  let since = null;
  await until("the toast gone", () => {
    if (changed(grab(rect), still) >= TOAST_PIXELS) since = null;
    else since ??= performance.now();
    return since !== null && performance.now() - since > 500;
  }, timeoutMs);
}

// From the scanner's first key (a 13-digit code and Enter, 7 ms a key) to the first frame of
// a toast on the screen; undefined when none came within `timeoutMs`.
async function scanToToast(grab, rect, code, timeoutMs = 10_000) {
  const still = grab(rect);
  const t0 = performance.now();
  const scanner = spawn("xdotool", ["key", "--delay", "7", ...code, "Return"]);
  const typed = new Promise((resolve) => scanner.on("exit", resolve));
  let at;
  while (performance.now() - t0 < timeoutMs) {
    if (changed(grab(rect), still) >= TOAST_PIXELS) {
      at = performance.now() - t0;
      break;
    }
    await sleep(3);
  }
  await typed;
  if (at !== undefined) await noToast(grab, rect, still);
  return at;
}

// CPU of the tree and of the web process over SCAN_S from the first key of one scan, after the
// page has calmed; `quiet`, the same span with no key just before it.
const SCAN_S = 5;
async function scanCpu(root, grab, rect, code, still) {
  await noToast(grab, rect, still);
  await settle(root);
  const quiet = await idleSample(root, SCAN_S);
  const ticks = () => {
    const t = processTree(root);
    return { all: t.reduce((n, p) => n + p.cpu, 0), web: t.filter(isWeb).reduce((n, p) => n + p.cpu, 0) };
  };
  // TARNIK_BENCH_PERF=DIR: a profile of the web process over each scan, DIR/scan-<code>.data.
  const web = webProcess(root);
  const perfDir = process.env.TARNIK_BENCH_PERF;
  const profile = perfDir && web ? spawn("perf", ["record", "-q", "-F", "499", "-g", "-p", String(web.pid), "-o", join(perfDir, `scan-${code}.data`), "--", "sleep", String(SCAN_S)], { stdio: "ignore" }) : null;
  if (profile) await sleep(300);
  const before = ticks();
  const t0 = performance.now();
  const scanner = spawn("xdotool", ["key", "--delay", "7", ...code, "Return"]);
  await sleep(SCAN_S * 1000 - (performance.now() - t0));
  const after = ticks();
  if (profile) await new Promise((resolve) => (profile.exitCode === null ? profile.on("exit", resolve) : resolve()));
  await new Promise((resolve) => (scanner.exitCode === null ? scanner.on("exit", resolve) : resolve()));
  return { all: (after.all - before.all) / TICK, web: (after.web - before.web) / TICK, quiet };
}

async function scans(grab, rect, codes, timeoutMs) {
  const out = [];
  for (const code of codes) out.push(await scanToToast(grab, rect, code, timeoutMs));
  console.error(`scan → toast: ${out.map((t) => (t === undefined ? "none" : ms(t))).join(", ")}`);
  return out;
}

// Waits until the page has sent no command for `quietMs`.
async function quiet(ipc, quietMs = 3000) {
  await until("a quiet page", () => performance.now() - (ipc.at(-1)?.at ?? 0) > quietMs, 300_000);
}

const rows = [];

// A fresh installation: splash, then the first-run wizard. TARNIK_BENCH_COUNTER_ONLY=1 leaves
// it out (the counter's figures alone, for a change measured many times over); "scans" leaves
// out the terminal's waits too.
if (!process.env.TARNIK_BENCH_COUNTER_ONLY) {
  const host = await startDevhost();
  const next = await layout(host, SIZE, (page) => box(page.getByRole("button", { name: "Devam Et" })));
  await host.stop();
  const home = mkdtempSync(join(tmpdir(), "tarnik-window-bench-"));
  const { proc, win, splash, first, splashCpu } = await coldStart(home, { x: next.x + 20, y: next.y + 5, width: next.width - 40 });
  const idle = await idleSample(proc.pid);
  rows.push({ what: "first-run wizard (fresh installation)", splash, first, splashCpu, ...idle, win });
  await stopWindow(proc);
  rmSync(home, { recursive: true, force: true });
}

// At the counter that `idleRow` measured: five scans, then a card payment held by `terminal`
// from the counter's KART and one from the payment panel, each with its CPU and five scans.
async function counterWaits(proc, win, ipc, boxes, terminal, idleRow) {
  try {
    const grab = frameBuffer(process.env.TARNIK_BENCH_FB);
    const rect = { ...boxes.toast, x: win.x + boxes.toast.x, y: win.y + boxes.toast.y };
    const idle = await scans(grab, rect, codes(1));
    waits.push({ what: "idle counter", cpu: idleRow.all, web: idleRow.web, toasts: idle });

    // One scan's CPU, each of new product (a new line), against the same span with no key.
    const still = grab(rect);
    for (const code of codes(5)) {
      const { quiet: quietSpan, ...scan } = await scanCpu(proc.pid, grab, rect, code, still);
      console.error(`one scan over ${SCAN_S} s: tree ${scan.all.toFixed(2)} s, web process ${scan.web.toFixed(2)} s; no key: tree ${(quietSpan.all * SCAN_S).toFixed(2)} s`);
      scanCosts.push({ scan, idle: { all: quietSpan.all * SCAN_S, web: quietSpan.web * SCAN_S } });
    }
    if (process.env.TARNIK_BENCH_COUNTER_ONLY === "scans") return;

    // The counter's own card payment, held by the terminal.
    const asked = async (n) => {
      await until("the terminal's request", () => terminal.messages.length === n, 30_000);
      await quiet(ipc, 1500);
    };
    // Not settle(): a page that draws without end never calms, and the terminal's bound (90 s)
    // would end the wait first.
    const waitSample = async (what, still, from, timeoutMs) => {
      await noToast(grab, rect, still);
      await sleep(2000);
      const { all, web } = await idleSample(proc.pid);
      console.error(`${what}: tree ${(all * 100).toFixed(1)} %, web process ${(web * 100).toFixed(1)} %`);
      waits.push({ what, cpu: all, web, toasts: await scans(grab, rect, codes(from), timeoutMs) });
    };
    const idleStill = grab(rect);
    await click(win, boxes.card);
    await asked(1);
    await waitSample("counter's card payment, terminal waiting", idleStill, 2);
    // Refused: the question's backdrop covers the rectangle too, and "İptal" has the focus and
    // keeps the basket.
    const answered = ipc.length;
    const waitStill = grab(rect);
    await terminal.release("DECLINED");
    await until("the question", () => changed(grab(rect), waitStill) >= TOAST_PIXELS, 30_000);
    await sleep(1000);
    key("Return");
    await until("the payment cancelled", () => ipc.slice(answered).some((c) => c.cmd === "resolve_payment"), 30_000);
    await quiet(ipc);

    // The same from the payment panel.
    await click(win, boxes.panel);
    await sleep(1000);
    await click(win, boxes.panelCard);
    await sleep(1000);
    const panelStill = grab(rect);
    await click(win, boxes.finish);
    await asked(2);
    await waitSample("payment panel's card payment, terminal waiting", panelStill, 3, 5000);
  } catch (e) {
    screenshot("/tmp/wait-shot.png");
    console.error(ipc.slice(-30).map((c) => c.cmd).join(" "), boxes);
    throw e;
  }
}

// The codes scanned at the counter: idle, then during each wait.
const SCANS = 5;
const codes = (from) => Array.from({ length: SCANS }, (_, i) => barcode(from + i * 7));

// A store: the sign-in screen, then the counter.
const waits = [];
const scanCosts = [];
{
  const { host, call } = await storeHost(products);
  const boxes = await layout(host, SIZE, async (page) => {
    const b = {
      user: await box(page.locator("#login-username")),
      password: await box(page.locator("#login-password")),
      submit: await box(page.getByRole("button", { name: /SİSTEME GİRİŞ YAP/ })),
    };
    await page.locator("#login-username").fill("admin");
    await page.locator("#login-password").fill(PASSWORD);
    await page.locator("#login-password").press("Enter");
    b.pos = await box(page.getByRole("button", { name: "Hızlı Satış (POS)", exact: true }));
    // The counter with the basket the window's idle scans leave, and a toast over it.
    await page.getByRole("button", { name: "Hızlı Satış (POS)", exact: true }).click();
    const field = page.getByLabel("Barkod");
    for (const code of codes(1)) {
      await field.fill(code);
      await field.press("Enter");
    }
    const toast = page.locator(".swal2-toast");
    await toast.waitFor();
    await page.waitForFunction(() => document.querySelector(".swal2-toast")?.getAnimations().length === 0);
    const t = await toast.boundingBox();
    // The toast's right half, inside its border: toasts are anchored at the right.
    b.toast = { x: t.x + t.width / 2, y: t.y + 6, width: t.width / 2 - 6, height: t.height - 12 };
    b.card = await box(page.getByRole("button", { name: /^KART/ }));
    b.panel = await box(page.getByRole("button", { name: "Ödeme Paneli" }));
    await page.getByRole("button", { name: "Ödeme Paneli" }).click();
    const dialog = page.getByRole("dialog", { name: "Ödeme Paneli" });
    b.panelCard = await box(dialog.getByRole("button", { name: "KREDİ KARTI" }));
    b.finish = await box(dialog.getByRole("button", { name: "TAHSİLATI BİTİR" }));
    return b;
  });
  // The window's payments go to a terminal on loopback that takes them and never answers.
  const terminal = await heldTerminal();
  const settings = await call("get_app_settings");
  await call("save_app_settings", { settings: { ...settings, pos_ip: "127.0.0.2", pos_port: terminal.port } });
  await host.stop({ keepFiles: true });
  const home = dirname(dirname(host.dataDir));
  const probe = { x: boxes.user.x + boxes.user.width / 2, y: boxes.user.y + boxes.user.height / 2, width: boxes.user.width / 2 - 8 };
  const { proc, win, ipc, called, splash, first, splashCpu } = await coldStart(home, probe);
  rows.push({ what: `sign-in screen (${products.toLocaleString("en")} products)`, splash, first, splashCpu, ...(await idleSample(proc.pid)), win });

  await click(win, boxes.user);
  await sleep(300);
  type("admin");
  await click(win, boxes.password);
  await sleep(300);
  type(PASSWORD);
  await click(win, boxes.submit);
  await quiet(ipc);
  const seen = ipc.length;
  const opened = () => called("get_products", seen);
  try {
    // A press may be lost while the view is busy: press again until the counter asks for its products.
    for (let k = 0; k < 5 && !opened(); ++k) {
      await click(win, boxes.pos);
      await until("the counter", opened, 5000).catch(() => false);
    }
    await until("the counter's products", opened, 60_000);
  } catch (e) {
    screenshot("/tmp/idle-shot.png");
    console.error(ipc.map((c) => c.cmd).join(" "), win, boxes);
    throw e;
  }
  await quiet(ipc);
  await settle(proc.pid);
  rows.push({ what: `counter (${products.toLocaleString("en")} products)`, ...(await idleSample(proc.pid)), win });

  await counterWaits(proc, win, ipc, boxes, terminal, rows.at(-1));

  await stopWindow(proc);
  await terminal.close();
  rmSync(home, { recursive: true, force: true });
}

const cores = (v) => `${(v * 100).toFixed(1)} %`;
console.log(`window ${rows[0].win.width}×${rows[0].win.height}; CPU in % of one core over ${SAMPLE_S} s while idle`);
console.log("| screen | cold start → splash | → first screen | web process CPU on the splash | web process CPU idle | tree CPU idle | web process PSS | tree PSS |");
console.log("|---|---|---|---|---|---|---|---|");
for (const r of rows) {
  const during = r.splashCpu === undefined ? "-" : cores(r.splashCpu);
  console.log(`| ${r.what} | ${ms(r.splash)} | ${ms(r.first)} | ${during} | ${cores(r.web)} | ${cores(r.all)} | ${mb(r.webPss)} | ${mb(r.pss)} |`);
}
console.error(`processes: ${rows.at(-1).procs}`);

const toastTimes = (t) => t.map((v) => (v === undefined ? "none" : ms(v))).join(", ");
const mid = (t) => (t.every((v) => v !== undefined) ? ms(median(t)) : "-");
console.log(`\nat the counter: tree CPU in % of one core over ${SAMPLE_S} s with no toast showing; a ${SCANS}-scan series of 13 digits (7 ms a key), first key → toast on screen`);
console.log("| counter | tree CPU | web process CPU | scan → toast, median | each scan |");
console.log("|---|---|---|---|---|");
for (const w of waits) console.log(`| ${w.what} | ${cores(w.cpu)} | ${w.web === undefined ? "-" : cores(w.web)} | ${mid(w.toasts)} | ${toastTimes(w.toasts)} |`);

if (scanCosts.length) {
  const secs = (xs) => xs.map((v) => v.toFixed(2)).join(", ");
  const mid2 = (xs) => median(xs).toFixed(2);
  console.log(`\none entered scan at the counter (a new line): CPU seconds over the ${SCAN_S} s from its first key, and over ${SCAN_S} s with no key just before`);
  console.log("| figure | median | each |");
  console.log("|---|---|---|");
  console.log(`| scan, tree | ${mid2(scanCosts.map((c) => c.scan.all))} s | ${secs(scanCosts.map((c) => c.scan.all))} |`);
  console.log(`| scan, web process | ${mid2(scanCosts.map((c) => c.scan.web))} s | ${secs(scanCosts.map((c) => c.scan.web))} |`);
  console.log(`| no key, tree | ${mid2(scanCosts.map((c) => c.idle.all))} s | ${secs(scanCosts.map((c) => c.idle.all))} |`);
}
