// The real window under Xvfb (run through window.sh): cold start to the splash and to the first
// screen after it, the CPU of the web process and of the whole process tree over 10 s while
// nothing happens, and the PSS of the tree. Two starts: a fresh installation (the first-run
// wizard) and a store of N products (the sign-in screen, then the counter).
//
//   bash bench/ui/window.sh [products]      (default 10000)
// TARNIK_EXE: the program (build/bench/tarnik).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { launchBrowser, startDevhost } from "../../tests/e2e/devhost.mjs";
import { build, mb, ms, PASSWORD, storeHost } from "./stores.mjs";

const products = Number(process.argv[2] ?? 10000);
const exe = process.env.TARNIK_EXE ?? join(build, "tarnik");
process.env.TARNIK_DEVHOST ??= join(build, "tarnik-devhost");
const TICK = 100; // clock ticks per second of /proc/<pid>/stat
const SAMPLE_S = 10;

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { ppid: Number(f[1]), cpu: Number(f[11]) + Number(f[12]), comm: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")) };
  } catch {
    return null; // ended meanwhile
  }
}

// The program and every process below it.
function tree(root) {
  const all = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const s = stat(name);
    if (s) all.set(Number(name), s);
  }
  const out = [root];
  for (let i = 0; i < out.length; ++i) for (const [pid, s] of all) if (s.ppid === out[i]) out.push(pid);
  return out.map((pid) => ({ pid, ...all.get(pid) })).filter((p) => p.comm);
}

function pssBytes(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

const isWeb = (p) => p.comm.startsWith("WebKitWebProces");

// CPU (in cores) of the web process and of the tree over `seconds`, and the tree's PSS at the end.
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

async function idleSample(root, seconds = SAMPLE_S) {
  const before = new Map(tree(root).map((p) => [p.pid, p.cpu]));
  const web = tree(root).find(isWeb);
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
  for (const p of tree(root)) {
    const d = p.cpu - (before.get(p.pid) ?? 0);
    all += d;
    const bytes = pssBytes(p.pid);
    pss += bytes;
    if (isWeb(p)) {
      webCpu += d;
      webPss += bytes;
    }
  }
  return { web: webCpu / TICK / seconds, all: all / TICK / seconds, pss, webPss, procs: tree(root).map((p) => `${p.comm} ${mb(pssBytes(p.pid))}`).join(", ") };
}

// Waits until the web process has used under a tenth of a core for two seconds in a row: a big
// page goes on laying out and drawing for a while after its last command.
async function settle(root, timeoutMs = 300_000) {
  const end = Date.now() + timeoutMs;
  const webTicks = () => tree(root).filter(isWeb).reduce((n, p) => n + p.cpu, 0);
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

function windowGeometry() {
  const list = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  const m = /^\s*(0x[0-9a-f]+) "Tarnik":/m.exec(list);
  if (!m) return null;
  const info = execFileSync("xwininfo", ["-id", m[1]], { encoding: "utf8" });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  const g = { id: m[1], x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
  return g.width > 1 && g.height > 1 && /IsViewable/.test(info) ? g : null;
}

// True when the screen row from (x, y) is white for `width` pixels: no moment of the splash has
// such a run, the first screens have one in a field or button.
function whiteRun({ x, y, width }) {
  const out = execFileSync("import", ["-window", "root", "-crop", `${Math.round(width)}x1+${Math.round(x)}+${Math.round(y)}`, "-depth", "8", "txt:-"], { encoding: "utf8" });
  const px = [...out.matchAll(/: \((\d+),(\d+),(\d+)/g)];
  return px.length >= Math.round(width) && px.every((m) => Number(m[1]) > 235 && Number(m[2]) > 235 && Number(m[3]) > 235);
}

// Boxes of the elements the run clicks or watches, taken from the same page in Chromium at the
// window's size: `steps(page)` answers { name: box }.
async function layout(host, size, steps) {
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize(size);
    await page.goto(host.pageUrl);
    return await steps(page);
  } finally {
    await browser.close();
  }
}
const box = async (locator) => {
  await locator.waitFor({ timeout: 60_000 });
  return locator.boundingBox();
};

// Starts the program on `home` and answers the times to the splash and to the first screen
// after it, and the running program. `probe` is a row of that screen that is white (see
// whiteRun); the view is white too until the page paints, so the splash is there once the row
// went dark after the page's first command.
async function coldStart(home, probe) {
  const run = join(home, "run");
  mkdirSync(run, { recursive: true, mode: 0o700 });
  const t0 = performance.now();
  const proc = spawn(exe, [], {
    env: { ...process.env, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), XDG_RUNTIME_DIR: run, TARNIK_LOG: "ipc" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const ipc = [];
  let rest = "";
  proc.stderr.on("data", (d) => {
    const lines = (rest + d).split("\n");
    rest = lines.pop();
    for (const l of lines) if (l.startsWith("[IPC] ")) ipc.push({ at: performance.now(), cmd: l.slice(6) });
  });
  const win = await until("the window", windowGeometry, 60_000);
  const row = { ...probe, x: win.x + probe.x, y: win.y + probe.y };
  await until("the page's first command", () => ipc[0], 60_000);
  const webTicks = () => tree(proc.pid).filter(isWeb).reduce((n, p) => n + p.cpu, 0);
  const splashAt = await until("the splash", () => !whiteRun(row) && performance.now(), 60_000);
  // The splash's own cost: from a second after it shows (the page's start-up work is done by
  // then) until the next screen.
  await sleep(1000);
  const splashTicks = webTicks();
  const fromAt = performance.now();
  const screenAt = await until("the first screen", () => whiteRun(row) && performance.now(), 60_000);
  const splashCpu = (webTicks() - splashTicks) / TICK / ((screenAt - fromAt) / 1000);
  return { proc, win, ipc, splash: splashAt - t0, first: screenAt - t0, splashCpu };
}

async function stop(proc) {
  if (proc.exitCode === null) proc.kill("SIGTERM");
  await new Promise((resolve) => (proc.exitCode === null ? proc.on("exit", resolve) : resolve()));
}

// The view takes a press only after it saw the pointer arrive.
async function click(win, b) {
  execFileSync("xdotool", ["mousemove", "--sync", String(Math.round(win.x + b.x + b.width / 2)), String(Math.round(win.y + b.y + b.height / 2))]);
  await sleep(200);
  execFileSync("xdotool", ["mousedown", "1"]);
  await sleep(80);
  execFileSync("xdotool", ["mouseup", "1"]);
}
const type = (text) => execFileSync("xdotool", ["type", "--delay", "80", text]);

// Waits until the page has sent no command for `quietMs`.
async function quiet(ipc, quietMs = 3000) {
  await until("a quiet page", () => performance.now() - (ipc.at(-1)?.at ?? 0) > quietMs, 300_000);
}

const SIZE = { width: 1280, height: 720 };
const rows = [];

// A fresh installation: splash, then the first-run wizard.
{
  const host = await startDevhost();
  const next = await layout(host, SIZE, (page) => box(page.getByRole("button", { name: "Devam Et" })));
  await host.stop();
  const home = mkdtempSync(join(tmpdir(), "tarnik-window-bench-"));
  const { proc, win, splash, first, splashCpu } = await coldStart(home, { x: next.x + 20, y: next.y + 5, width: next.width - 40 });
  const idle = await idleSample(proc.pid);
  rows.push({ what: "first-run wizard (fresh installation)", splash, first, splashCpu, ...idle, win });
  await stop(proc);
  rmSync(home, { recursive: true, force: true });
}

// A store: the sign-in screen, then the counter.
{
  const { host } = await storeHost(products);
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
    return b;
  });
  await host.stop({ keepFiles: true });
  const home = dirname(dirname(host.dataDir));
  const probe = { x: boxes.user.x + boxes.user.width / 2, y: boxes.user.y + boxes.user.height / 2, width: boxes.user.width / 2 - 8 };
  const { proc, win, ipc, splash, first, splashCpu } = await coldStart(home, probe);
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
  const opened = () => ipc.slice(seen).some((c) => c.cmd === "get_products");
  try {
    // A press may be lost while the view is busy: press again until the counter asks for its products.
    for (let k = 0; k < 5 && !opened(); ++k) {
      await click(win, boxes.pos);
      await until("the counter", opened, 5000).catch(() => false);
    }
    await until("the counter's products", opened, 60_000);
  } catch (e) {
    execFileSync("import", ["-window", "root", "/tmp/idle-shot.png"]);
    console.error(ipc.map((c) => c.cmd).join(" "), win, boxes);
    throw e;
  }
  await quiet(ipc);
  await settle(proc.pid);
  rows.push({ what: `counter (${products.toLocaleString("en")} products)`, ...(await idleSample(proc.pid)), win });
  await stop(proc);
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
