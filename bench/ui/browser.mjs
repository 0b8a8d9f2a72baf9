// The page at a shop's scale, in Debian's Chromium against the dev host (release build): for
// each store size, the counter ready, scan → basket, cash sale → message, the stock and reports
// screens ready and the page's JavaScript heap.
//
//   node bench/ui/browser.mjs [products ...]      (default 1000 10000 100000)
// TARNIK_UI_BENCH_SCANS: scans per store (20).
import { launchBrowser, openSignedInPage } from "../../tests/e2e/devhost.mjs";
import { barcode, mb, median, ms, percentile, storeHost } from "./stores.mjs";

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (!sizes.length) sizes.push(1000, 10000, 100000);
const SCANS = Number(process.env.TARNIK_UI_BENCH_SCANS ?? 20);
// The slowest figure measured before the lists drew only their visible rows was 103 s.
const LONG = 600_000;

// Milliseconds from a click on the sidebar entry to the first element matching `ready`,
// pressing the screen's `tab` button first where the list is on a tab of its own.
async function openScreen(page, entry, ready, tab) {
  await page.getByRole("button", { name: entry, exact: true }).waitFor({ timeout: LONG });
  const t0 = Date.now();
  await page.getByRole("button", { name: entry, exact: true }).click({ timeout: LONG });
  if (tab) await page.getByRole("button", { name: tab, exact: true }).click({ timeout: LONG });
  await page.locator(ready).first().waitFor({ timeout: LONG });
  return Date.now() - t0;
}

// Presses Enter in the filled barcode field and answers the milliseconds until the total has
// changed and the next frame is about to be drawn; measured inside the page.
function timedScan(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const total = () => document.querySelector('[data-testid="pos-total"]')?.textContent;
        const before = total();
        const field = document.querySelector('input[aria-label="Barkod"]');
        const t0 = performance.now();
        const done = () => requestAnimationFrame(() => resolve(performance.now() - t0));
        const obs = new MutationObserver(() => {
          if (total() !== before) {
            obs.disconnect();
            done();
          }
        });
        obs.observe(document.body, { childList: true, subtree: true, characterData: true });
        field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true }));
      }),
  );
}

// Clicks the cash button and answers the milliseconds until the closing toast is shown.
function timedCashSale(page, message) {
  return page.evaluate(
    (message) =>
      new Promise((resolve) => {
        const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith("NAKİT"));
        const shown = () => [...document.querySelectorAll(".swal2-title")].some((t) => t.textContent === message);
        const t0 = performance.now();
        const obs = new MutationObserver(() => {
          if (shown()) {
            obs.disconnect();
            requestAnimationFrame(() => resolve(performance.now() - t0));
          }
        });
        obs.observe(document.body, { childList: true, subtree: true, characterData: true });
        button.click();
      }),
    message,
  );
}

async function heapUsed(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usedSize;
}

async function measure(products) {
  const { host, admin } = await storeHost(products);
  const browser = await launchBrowser();
  try {
    const page = await openSignedInPage(browser, admin, { viewport: { width: 1366, height: 768 } });
    page.setDefaultTimeout(LONG);
    await page.goto(host.pageUrl);
    // Each figure is told as soon as it is measured, so a run stopped half-way still says something.
    const r = new Proxy(
      { products },
      {
        set(o, k, v) {
          console.error(`${products} products: ${String(k)} ${k === "heap" ? mb(v) : ms(v)}`);
          o[k] = v;
          return true;
        },
      },
    );
    r.counter = await openScreen(page, "Hızlı Satış (POS)", '[data-testid="product-tile"]');
    r.heap = await heapUsed(page);

    const field = page.getByLabel("Barkod");
    const scans = [];
    for (let k = 0; k < SCANS; ++k) {
      await field.fill(barcode(Math.floor(((k + 0.5) * products) / SCANS)));
      scans.push(await timedScan(page));
      // The field is empty again once the scan is through.
      await page.waitForFunction(() => document.querySelector('input[aria-label="Barkod"]').value === "", null, { timeout: LONG });
    }
    console.error(`${products} products: scans ${scans.map(ms).join(", ")}`);
    r.scanMedian = median(scans);
    r.scanP95 = percentile(scans, 95);
    r.sale = await timedCashSale(page, "Satış başarıyla tamamlandı.");
    await page.getByText("SEPET BOŞ").waitFor({ timeout: LONG });

    r.stock = await openScreen(page, "Stok & Envanter", '[data-testid="stock-row"]');
    r.reports = await openScreen(page, "Fişler & Raporlar", '[data-testid="history-row"]', "İşlem Geçmişi");
    return r;
  } finally {
    await browser.close();
    await host.stop();
  }
}

const rows = [];
for (const n of sizes) {
  const r = await measure(n);
  rows.push(r);
  console.error(`measured ${n} products`);
}
console.log("| products | counter ready | scan → basket median / p95 | cash sale → message | stock ready | reports ready | JS heap at the counter |");
console.log("|---|---|---|---|---|---|---|");
for (const r of rows) {
  console.log(
    `| ${r.products.toLocaleString("en")} | ${ms(r.counter)} | ${ms(r.scanMedian)} / ${ms(r.scanP95)} | ${ms(r.sale)} | ${ms(r.stock)} | ${ms(r.reports)} | ${mb(r.heap)} |`,
  );
}
