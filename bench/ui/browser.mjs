// The page at a shop's scale, in Debian's Chromium against the dev host (release build): for
// each store, the counter ready, scan → basket, cash sale → message, the stock screen ready and
// its dialogs that list products open, the reports and cash-book screens ready and the page's
// JavaScript heap at the counter, the reports and the cash book.
//
//   node bench/ui/browser.mjs [store ...]
// A store is a number of products (twice as many sales) or PRODUCTS:SALES; the default is
// 1000 10000 100000 10000:1000000 (the last one a busy shop's fifth year).
// TARNIK_UI_BENCH_SCANS: scans per store (20). TARNIK_UI_BENCH_LIMIT_S: the time each figure
// may take (120); a figure that takes longer is reported as failed, the store's later figures
// are left out and the run ends with a non-zero status.
import { launchBrowser, openSignedInPage } from "../../tests/e2e/devhost.mjs";
import { barcode, mb, median, ms, percentile, storeHost } from "./stores.mjs";

const stores = (process.argv.length > 2 ? process.argv.slice(2) : ["1000", "10000", "100000", "10000:1000000"]).map((arg) => {
  const [products, sales] = arg.split(":").map(Number);
  if (!(products > 0) || (sales !== undefined && !(sales > 0))) throw new Error(`not a store: ${arg}`);
  return { products, sales: sales ?? 2 * products };
});
const SCANS = Number(process.env.TARNIK_UI_BENCH_SCANS ?? 20);
const LIMIT = Number(process.env.TARNIK_UI_BENCH_LIMIT_S ?? 120) * 1000;

class TimeLimit extends Error {}

// The figure's work, failed when it has not finished within the limit.
async function within(figure, work) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new TimeLimit(`${figure}: no result within ${LIMIT / 1000} s`)), LIMIT);
  });
  try {
    return await Promise.race([work(), limit]);
  } finally {
    clearTimeout(timer);
  }
}

// Milliseconds from a click on the sidebar entry to the first element matching `ready`,
// pressing the screen's `tab` button first where the list is on a tab of its own.
async function openScreen(page, entry, ready, tab) {
  await page.getByRole("button", { name: entry, exact: true }).waitFor();
  const t0 = Date.now();
  await page.getByRole("button", { name: entry, exact: true }).click();
  if (tab) await page.getByRole(tab.role ?? "button", { name: tab.name, exact: true }).click();
  await page.locator(ready).first().waitFor();
  return Date.now() - t0;
}

// Milliseconds from a click on the stock screen's quick action to the dialog's first product
// entry (an element matching `entry` whose text starts with "Ürün ", or any for a count field)
// and the next frame; measured inside the page. The dialog is closed again by `close`.
async function openDialog(page, action, title, entry, close) {
  const button = page.getByRole("button", { name: action, exact: true });
  await button.waitFor();
  const t = await page.evaluate(
    ({ action, title, entry }) =>
      new Promise((resolve) => {
        const shown = () => {
          // A dialog is named by its title element.
          const d = [...document.querySelectorAll('[role="dialog"]')].find((e) => document.getElementById(e.getAttribute("aria-labelledby"))?.textContent === title);
          return d && [...d.querySelectorAll(entry)].some((e) => e.tagName === "INPUT" || (e.textContent.startsWith("Ürün ") && !e.textContent.startsWith("Ürün Seçiniz")));
        };
        const t0 = performance.now();
        const obs = new MutationObserver(() => {
          if (shown()) {
            obs.disconnect();
            requestAnimationFrame(() => resolve(performance.now() - t0));
          }
        });
        obs.observe(document.body, { childList: true, subtree: true });
        [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === action).click();
      }),
    { action, title, entry },
  );
  await page.getByRole("dialog", { name: title }).getByRole("button", { name: close, exact: true }).click();
  await page.getByRole("dialog", { name: title }).waitFor({ state: "detached" });
  return t;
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

const storeName = ({ products, sales }) => `${products.toLocaleString("en")} products, ${sales.toLocaleString("en")} sales`;

async function measure(store) {
  const { host, admin } = await storeHost(store.products, store.sales);
  const browser = await launchBrowser();
  const name = storeName(store);
  // Each figure is told as soon as it is measured, so a run stopped half-way still says something.
  const r = new Proxy(
    { store },
    {
      set(o, k, v) {
        console.error(`${name}: ${String(k)} ${k === "failed" ? v : k.startsWith("heap") ? mb(v) : ms(v)}`);
        o[k] = v;
        return true;
      },
    },
  );
  try {
    const page = await openSignedInPage(browser, admin, { viewport: { width: 1366, height: 768 } });
    page.setDefaultTimeout(LIMIT);
    await within("page", () => page.goto(host.pageUrl));
    r.counter = await within("counter ready", () => openScreen(page, "Hızlı Satış (POS)", '[data-testid="product-tile"]'));
    r.heapCounter = await within("heap", () => heapUsed(page));

    const field = page.getByLabel("Barkod");
    const scans = [];
    await within("scans", async () => {
      for (let k = 0; k < SCANS; ++k) {
        await field.fill(barcode(Math.floor(((k + 0.5) * store.products) / SCANS)));
        scans.push(await timedScan(page));
        // The field is empty again once the scan is through.
        await page.waitForFunction(() => document.querySelector('input[aria-label="Barkod"]').value === "");
      }
    });
    console.error(`${name}: scans ${scans.map(ms).join(", ")}`);
    r.scanMedian = median(scans);
    r.scanP95 = percentile(scans, 95);
    r.sale = await within("cash sale", async () => {
      const t = await timedCashSale(page, "Satış başarıyla tamamlandı.");
      await page.getByText("SEPET BOŞ").waitFor();
      return t;
    });

    r.stock = await within("stock ready", () => openScreen(page, "Stok & Envanter", '[data-testid="stock-row"]'));
    // The stock screen's dialogs that list products.
    r.receiptOpen = await within("goods receipt open", () => openDialog(page, "Mal Kabul (Alış)", "Mal Kabul (Stok Girişi)", "button", "İPTAL"));
    r.labelOpen = await within("shelf label open", () => openDialog(page, "Raf Etiketi Yazdır", "Raf Etiketi Yazdır", 'option, [role="option"]', "Vazgeç"));
    r.transferOpen = await within("transfer open", () => openDialog(page, "Şubeye Gönder", "Şubeler Arası Transfer", 'option, [role="option"]', "İPTAL"));
    r.countOpen = await within("stock count open", () => openDialog(page, "Stok Sayımı", "Stok Sayım Formu", 'input[type="number"]', "İPTAL"));
    r.reports = await within("reports ready", () => openScreen(page, "Fişler & Raporlar", '[data-testid="history-row"]', { name: "İşlem Geçmişi" }));
    r.heapReports = await within("heap", () => heapUsed(page));
    r.cashBook = await within("cash book ready", () =>
      openScreen(page, "Finans & Kasa", '[data-testid="finance-row"]', { role: "tab", name: "Günlük Kasa (İşlemler)" }),
    );
    r.heapCashBook = await within("heap", () => heapUsed(page));
  } catch (err) {
    if (!(err instanceof TimeLimit)) throw err;
    r.failed = err.message;
    process.exitCode = 1;
  } finally {
    await browser.close();
    await host.stop();
  }
  return r;
}

const rows = [];
for (const store of stores) {
  rows.push(await measure(store));
  console.error(`measured ${storeName(store)}`);
}
console.log(
  "| store | counter ready | scan → basket median / p95 | cash sale → message | stock ready | dialogs open: receipt / label / transfer / count | reports ready | cash book ready | JS heap at the counter / reports / cash book |",
);
console.log("|---|---|---|---|---|---|---|---|---|");
for (const r of rows) {
  const { products, sales } = r.store;
  console.log(
    `| ${products.toLocaleString("en")} products, ${sales.toLocaleString("en")} sales | ${ms(r.counter)} | ${ms(r.scanMedian)} / ${ms(r.scanP95)} | ${ms(r.sale)} | ${ms(r.stock)} | ${ms(r.receiptOpen)} / ${ms(r.labelOpen)} / ${ms(r.transferOpen)} / ${ms(r.countOpen)} | ${ms(r.reports)} | ${ms(r.cashBook)} | ${mb(r.heapCounter)} / ${mb(r.heapReports)} / ${mb(r.heapCashBook)} |`,
  );
  if (r.failed) console.log(`\nFAILED (${products.toLocaleString("en")} products, ${sales.toLocaleString("en")} sales): ${r.failed}`);
}
