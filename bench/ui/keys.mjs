// The script the page runs per key of a scan at the counter, in Debian's Chromium against the dev
// host: 13 digits typed into the barcode field at 7 ms a key, read from the renderer's own
// script time (the DevTools protocol's ScriptDuration) before and after, with a basket of 3 and
// of 200 lines. The cost of a key must follow the key, not the basket. Beside it, the time the
// page's own listeners of a key's events take (keydown, keypress, beforeinput, input, keyup: the
// keyboard's, and React's with the render a typed character starts), timed by wrapping every
// such listener before the page's scripts run; this one leaves out the test driver's script.
//
//   node bench/ui/keys.mjs [lines ...]      (default 3 200)
// TARNIK_DEVHOST: the dev host (default build/bench/tarnik-devhost). TARNIK_UI_BENCH_ROUNDS:
// scans per basket (15).
import { join } from "node:path";
import { commandCaller, finishFirstRun, launchBrowser, openSignedInPage, productRecord, startDevhost } from "../../tests/e2e/devhost.mjs";
import { build, median, percentile } from "./stores.mjs";

const sizes = (process.argv.length > 2 ? process.argv.slice(2) : ["3", "200"]).map(Number);
const ROUNDS = Number(process.env.TARNIK_UI_BENCH_ROUNDS ?? 15);
const code = (i) => `869${String(i).padStart(10, "0")}`;

process.env.TARNIK_DEVHOST ??= join(build, "tarnik-devhost");

// Runs in the page before its scripts: every listener of a key's events is timed, and the sum
// kept in window.__keyListenersMs.
function timeListeners() {
  const KEY_EVENTS = new Set(["keydown", "keypress", "keyup", "beforeinput", "input"]);
  const wrapped = new WeakMap();
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  window.__keyListenersMs = 0;
  window.__keyboardMs = 0;
  const wrap = (fn) => {
    if (typeof fn !== "function") return fn;
    let w = wrapped.get(fn);
    if (!w) {
      w = function (e) {
        const t = performance.now();
        try {
          return fn.call(this, e);
        } finally {
          const spent = performance.now() - t;
          window.__keyListenersMs += spent;
          // The listeners on the window are the keyboard's own: it registers first, in the capture phase.
          if (this === window) window.__keyboardMs += spent;
        }
      };
      wrapped.set(fn, w);
    }
    return w;
  };
  EventTarget.prototype.addEventListener = function (type, fn, opts) {
    return add.call(this, type, KEY_EVENTS.has(type) ? wrap(fn) : fn, opts);
  };
  EventTarget.prototype.removeEventListener = function (type, fn, opts) {
    return remove.call(this, type, KEY_EVENTS.has(type) ? (wrapped.get(fn) ?? fn) : fn, opts);
  };
}
const most = Math.max(...sizes);
const host = await startDevhost([]);
const call = commandCaller(host);
await finishFirstRun(call, { settings: { pos_enabled: false, scale_ip: "127.0.0.1", receipt_printer_port: "127.0.0.1", label_printer_port: "127.0.0.1" } });
for (let i = 1; i <= most; i++) await call("save_product", { product: productRecord({ name: `Ürün ${i}`, barcode: code(i), sale_price: 1 + i / 100 }) });
const admin = (await call("get_users")).find((u) => u.id === "admin");
const browser = await launchBrowser();
const rows = [];
try {
  for (const lines of sizes) {
    const page = await openSignedInPage(browser, admin, { viewport: { width: 1366, height: 768 } });
    await page.addInitScript(timeListeners);
    await page.goto(host.pageUrl);
    await page.getByRole("button", { name: "Hızlı Satış (POS)" }).click({ timeout: 30_000 });
    await page.getByTestId("pos-screen").waitFor();
    const field = page.getByLabel("Barkod", { exact: true });
    const basket = page.getByTestId("pos-total");
    if ((await page.getByTestId("basket-line").count()) > 0) await page.getByRole("button", { name: "TEMİZLE", exact: true }).click();
    for (let i = 1; i <= lines; i++) {
      await field.fill(code(i));
      await field.press("Enter");
      await page.waitForFunction(() => document.querySelector('input[aria-label="Barkod"]').value === "");
    }
    await basket.waitFor();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const script = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ScriptDuration").value * 1000;
    // The page's own script over the same time with no key (its timers, the event stream), taken
    // off each figure.
    const idle = [];
    for (let r = 0; r < ROUNDS; r++) {
      const before = await script();
      const t0 = Date.now();
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 13 * 7)));
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      idle.push(((await script()) - before) / (Date.now() - t0));
    }
    const idlePerMs = median(idle);
    const perKey = [];
    const perKeyHeard = [];
    const perKeyOwn = [];
    for (let r = 0; r < ROUNDS; r++) {
      await field.fill("");
      await field.focus();
      // Let the page settle so the figure holds only the keys' own work.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
      const before = await script();
      const [heard, own] = await page.evaluate(() => [window.__keyListenersMs, window.__keyboardMs]);
      const t0 = Date.now();
      const typed = code(1 + (r % lines));
      await page.keyboard.type(typed, { delay: 7 });
      await page.waitForFunction((t) => document.querySelector('input[aria-label="Barkod"]').value === t, typed);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      const spent = (await script()) - before - idlePerMs * (Date.now() - t0);
      perKey.push(Math.max(0, spent) / 13);
      const [heardAfter, ownAfter] = await page.evaluate(() => [window.__keyListenersMs, window.__keyboardMs]);
      perKeyHeard.push((heardAfter - heard) / 13);
      perKeyOwn.push((ownAfter - own) / 13);
    }
    await cdp.detach();
    rows.push({
      lines,
      median: median(perKey),
      p95: percentile(perKey, 95),
      own: median(perKeyOwn),
      own95: percentile(perKeyOwn, 95),
      heard: median(perKeyHeard),
      heard95: percentile(perKeyHeard, 95),
      shown: await page.getByTestId("basket-line").count(),
    });
    console.error(`${lines} lines: ${perKey.map((v) => v.toFixed(3)).join(", ")}`);
    await page.close();
  }
} finally {
  await browser.close();
  await host.stop();
}
console.log("| basket | the keyboard's listeners per key, median / p95 | all the page's key listeners per key | renderer script per key | lines drawn |");
console.log("|---|---|---|---|---|");
for (const r of rows) {
  const pair = (a, b) => `${a.toFixed(3)} ms / ${b.toFixed(3)} ms`;
  console.log(`| ${r.lines} lines | ${pair(r.own, r.own95)} | ${pair(r.heard, r.heard95)} | ${pair(r.median, r.p95)} | ${r.shown} |`);
}
