// The history screens and the all-time history calls on a store of a shop's age, for one or
// more dev host builds side by side on the same store:
//
//   node bench/history.mjs STORE.db [label=path/to/tarnik-devhost ...]
//
// (default: after=build/release/tarnik-devhost). For each build, on a fresh copy of the store:
// the first byte and the whole of `get_sales_history` (no dates) and `get_transaction_history`
// over HTTP, with the growth of the dev host's resident memory during the call; then in
// Chromium (1366×768, signed in as the administrator) the reports screen's "İşlem Geçmişi" and
// the finance screen's "Günlük Kasa (İşlemler)": the milliseconds from the click on the sidebar
// entry (then the tab) to the first row, and the page's JavaScript heap once the row is there,
// after a garbage collection. Where the build reads the lists a window at a time, also the
// windows the screens ask for. Make the store with the native benchmark's generator, e.g.
// TARNIK_BENCH_TEMPLATE_ONLY=1 TARNIK_BENCH_DIR=/work/stores TARNIK_BENCH_PRODUCTS=10000
// TARNIK_BENCH_SALES=1000000 build/bench/bench/sales_bench
import { readFileSync } from "node:fs";
import http from "node:http";
import { join } from "node:path";
import { commandCaller, finishFirstRun, launchBrowser, openSignedInPage, startDevhost } from "../tests/e2e/devhost.mjs";
import { mb, ms, repo } from "./ui/stores.mjs";

const [store, ...hostArgs] = process.argv.slice(2);
if (!store) {
  console.error("usage: node bench/history.mjs STORE.db [label=tarnik-devhost ...]");
  process.exit(2);
}
const hosts = (hostArgs.length ? hostArgs : [`after=${join(repo, "build", "release", "tarnik-devhost")}`]).map((a) => {
  const i = a.indexOf("=");
  return { label: a.slice(0, i), exe: a.slice(i + 1) };
});
const LONG = 600_000;

const rss = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024;

// One call over HTTP: milliseconds to the first byte of the answer and to its end, its size, and
// the most the dev host's resident memory grew above where it stood before the call.
function timedCall(host, cmd, args) {
  return new Promise((resolve, reject) => {
    const before = rss(host.pid);
    let peak = before;
    const poll = setInterval(() => (peak = Math.max(peak, rss(host.pid))), 10);
    const body = JSON.stringify({ cmd, args });
    const t0 = performance.now();
    let first;
    let bytes = 0;
    let head = "";
    const req = http.request(
      { host: "127.0.0.1", port: host.port, method: "POST", path: "/__ipc", headers: { "Content-Type": "application/json", "X-Tarnik-Token": host.token } },
      (res) => {
        res.on("data", (d) => {
          first ??= performance.now() - t0;
          if (head.length < 16) head += d.toString("latin1", 0, 16);
          bytes += d.length;
        });
        res.on("end", () => {
          clearInterval(poll);
          peak = Math.max(peak, rss(host.pid));
          if (!head.startsWith('{"ok":true')) reject(new Error(`${cmd} failed: ${head}`));
          resolve({ first, whole: performance.now() - t0, bytes, grew: peak - before });
        });
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

async function heapAfterGc(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usedSize;
}

// From the click on the sidebar entry, then on the tab, to the first row matching `ready`.
async function firstRow(page, entry, tab, ready) {
  await page.getByRole("button", { name: entry, exact: true }).waitFor({ timeout: LONG });
  const t0 = Date.now();
  await page.getByRole("button", { name: entry, exact: true }).click({ timeout: LONG });
  await tab().click({ timeout: LONG });
  await ready().first().waitFor({ timeout: LONG });
  return Date.now() - t0;
}

async function measure({ label, exe }) {
  process.env.TARNIK_DEVHOST = exe;
  const host = await startDevhost([], { store });
  const call = commandCaller(host);
  await finishFirstRun(call, { modules: ["finance"] });
  const admin = (await call("get_users")).find((u) => u.id === "admin");
  const r = { label };
  const tell = (k, v) => {
    r[k] = v;
    console.error(`${label}: ${k} ${typeof v === "object" ? JSON.stringify(v) : v}`);
  };
  try {
    tell("sales", await timedCall(host, "get_sales_history", {}));
    tell("transactions", await timedCall(host, "get_transaction_history", {}));
    // The windows the screens ask for, where the build has them: the first (with the count),
    // the last, and a search that finds nothing (the whole history read).
    const probe = await call("get_transaction_history", { page: { offset: 0, limit: 1, count: true } }).catch(() => null);
    if (probe && !Array.isArray(probe)) {
      for (const [k, cmd] of [
        ["salesWindows", "get_sales_history"],
        ["cashWindows", "get_transaction_history"],
      ]) {
        const { total } = await call(cmd, { page: { offset: 0, limit: 1, count: true } });
        const w = {};
        for (const [name, page] of [
          ["first", { offset: 0, limit: 100, count: true }],
          ["last", { offset: Math.max(total - 100, 0), limit: 100 }],
          ["search", { offset: 0, limit: 100, search: "zzzz", count: true }],
        ]) {
          w[name] = (await timedCall(host, cmd, { page })).whole;
        }
        tell(k, w);
      }
    }
    const browser = await launchBrowser();
    try {
      const page = await openSignedInPage(browser, admin, { viewport: { width: 1366, height: 768 } });
      page.setDefaultTimeout(LONG);
      await page.goto(host.pageUrl);
      tell(
        "reports",
        await firstRow(
          page,
          "Fişler & Raporlar",
          () => page.getByRole("button", { name: "İşlem Geçmişi", exact: true }),
          () => page.getByTestId("history-row"),
        ),
      );
      tell("reportsHeap", await heapAfterGc(page));
      // A fresh page for the cash book, so that it does not share the reports' heap.
      await page.close();
      const cash = await openSignedInPage(browser, admin, { viewport: { width: 1366, height: 768 } });
      cash.setDefaultTimeout(LONG);
      await cash.goto(host.pageUrl);
      tell(
        "cash",
        await firstRow(
          cash,
          "Finans & Kasa",
          () => cash.getByRole("tab", { name: "Günlük Kasa (İşlemler)" }),
          () => cash.getByTestId("finance-row").filter({ hasText: "SALE" }),
        ),
      );
      tell("cashHeap", await heapAfterGc(cash));
    } finally {
      await browser.close();
    }
  } finally {
    await host.stop();
  }
  return r;
}

const results = [];
for (const h of hosts) results.push(await measure(h));
const line = (name, f) => console.log(`| ${name} | ${results.map(f).join(" | ")} |`);
console.log(`| figure | ${results.map((r) => r.label).join(" | ")} |`);
console.log(`|---|${results.map(() => "---|").join("")}`);
for (const k of ["sales", "transactions"]) {
  const cmd = k === "sales" ? "`get_sales_history` (no dates)" : "`get_transaction_history`";
  line(`${cmd}: first byte / whole / size / dev host memory growth`, (r) => `${ms(r[k].first)} / ${ms(r[k].whole)} / ${mb(r[k].bytes)} / ${mb(r[k].grew)}`);
}
for (const [k, cmd] of [
  ["salesWindows", "`get_sales_history` window"],
  ["cashWindows", "`get_transaction_history` window"],
]) {
  line(`${cmd}: first 100 with the count / last 100 / a search that finds nothing`, (r) => (r[k] ? `${ms(r[k].first)} / ${ms(r[k].last)} / ${ms(r[k].search)}` : "-"));
}
line('reports, "İşlem Geçmişi" first row / page heap', (r) => `${ms(r.reports)} / ${mb(r.reportsHeap)}`);
line('finance, "Günlük Kasa" first row / page heap', (r) => `${ms(r.cash)} / ${mb(r.cashHeap)}`);
