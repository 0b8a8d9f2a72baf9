// The real window under Xvfb, for the desktop checks and the window benchmark: the program
// started on a folder of its own with the page's commands read from its log, the window's place
// on the display, its process tree, the page laid out in Chromium at the window's size, and
// xdotool's keys and pointer.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser } from "../e2e/devhost.mjs";

// The window's size: it opens at 1280×720, there is no window manager to maximise it.
export const SIZE = { width: 1280, height: 720 };

// Starts `exe` on `home`'s data and config folders (as startDevhost leaves them), `env` added to
// its environment. `ipc` collects the page's commands from the "[IPC] " lines as they come, each
// with the time it was read; `called` tells whether `cmd` came at or after index `from`.
export function startWindow(exe, home, env = {}) {
  const run = join(home, "run");
  mkdirSync(run, { recursive: true, mode: 0o700 });
  const startedAt = performance.now();
  const proc = spawn(exe, [], {
    env: { ...process.env, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), XDG_RUNTIME_DIR: run, TARNIK_LOG: "ipc", ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const ipc = [];
  let rest = "";
  proc.stderr.on("data", (d) => {
    const lines = (rest + d).split("\n");
    rest = lines.pop();
    for (const l of lines) if (l.startsWith("[IPC] ")) ipc.push({ at: performance.now(), cmd: l.slice(6) });
  });
  const called = (cmd, from = 0) => ipc.slice(from).some((c) => c.cmd === cmd);
  return { proc, ipc, called, startedAt };
}

// Ends the program and waits for its end; one that already ended (a crash's signal too) is
// not waited for.
export async function stopWindow(proc) {
  if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
  await new Promise((resolve) => (proc.exitCode === null && proc.signalCode === null ? proc.on("exit", resolve) : resolve()));
}

// /proc/<pid>/stat: parent, CPU ticks (utime+stime) and name; null once the process ended.
export function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { ppid: Number(f[1]), cpu: Number(f[11]) + Number(f[12]), comm: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")) };
  } catch {
    return null; // ended meanwhile
  }
}

// The program and every process below it.
export function processTree(root) {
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

export const isWeb = (p) => p.comm.startsWith("WebKitWebProces");
// The web process below the program, undefined while there is none.
export const webProcess = (root) => processTree(root).find(isWeb);

// The program's window on the display once it is shown, null before.
export function windowGeometry() {
  const list = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  const m = /^\s*(0x[0-9a-f]+) "Tarnik":/m.exec(list);
  if (!m) return null;
  const info = execFileSync("xwininfo", ["-id", m[1]], { encoding: "utf8" });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  const g = { id: m[1], x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
  return g.width > 1 && g.height > 1 && /IsViewable/.test(info) ? g : null;
}

// Boxes of the elements a run clicks or watches, taken from the same page in Chromium at the
// window's size: `steps(page)` answers them.
export async function layout(host, size, steps) {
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
export const box = async (locator) => {
  await locator.waitFor({ timeout: 60_000 });
  return locator.boundingBox();
};

// The display's point at the middle of `b`, a box of the page in `win`, as xdotool takes it.
export const centre = (win, b) => [String(Math.round(win.x + b.x + b.width / 2)), String(Math.round(win.y + b.y + b.height / 2))];
// Types text into the window with `delayMs` between the keys.
export const typer = (delayMs) => (text) => execFileSync("xdotool", ["type", "--delay", String(delayMs), text]);
export const key = (name) => execFileSync("xdotool", ["key", name]);
export const screenshot = (file) => execFileSync("import", ["-window", "root", file]);
