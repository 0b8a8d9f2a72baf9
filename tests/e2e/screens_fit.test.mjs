// Screens outside the counter on a till's screen and in the user's number format: the reports'
// amounts all carry "₺" in the form each figure has, the stock screen's cards keep a nine-digit
// figure inside at 1366×768 and 1280×720, and the sidebar shows every entry without scrolling
// (all modules at 1366×768, the default set at 1280×720).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { ALL_MODULES, commandCaller, findUser, finishFirstRun, launchBrowser, openModule, openSignedInPage, startDevhost } from "./devhost.mjs";

let host;
let call;
let admin;
let defaults;
const browsers = [];

const TILL_SIZES = [
  { width: 1366, height: 768 },
  { width: 1280, height: 720 },
];

function product(over) {
  return {
    id: "", branch_id: "main", barcode: null, name: "", category_id: null, unit: "Adet", purchase_price: 0, sale_price: 1, tax_rate: 20,
    stock_quantity: 10, min_stock_level: 0, is_favorite: false, is_active: true, synced: false, updated_at: new Date().toISOString(), tare_weight: 0,
    ...over,
  };
}

async function sell(p, quantity, method) {
  const total = Math.round(p.sale_price * quantity * 100) / 100;
  await call("complete_sale", {
    sale: { branch_id: "main", user_id: "admin", customer_id: null, total_amount: total, discount_amount: 0, payment_method: method, items: [{ product_id: p.id, quantity, unit_price: p.sale_price, tax_amount: 0, total_price: total }] },
  });
}

before(async () => {
  host = await startDevhost();
  call = commandCaller(host);
  defaults = (await call("get_app_settings")).enabled_modules;
  await finishFirstRun(call, { settings: { pos_ip: "" }, modules: ALL_MODULES });
  await call("save_product", { product: product({ name: "Kaşar Peyniri", sale_price: 1234.5 }) });
  await call("save_product", { product: product({ name: "Simit", sale_price: 65.9 }) });
  await call("save_product", { product: product({ name: "Çay Demliği", sale_price: 301.79 }) });
  // The stock's whole value: one ingot worth a nine-digit amount, the rest bought for nothing.
  await call("save_product", { product: product({ name: "Külçe Altın", purchase_price: 999999999.99, stock_quantity: 1 }) });
  const byName = new Map((await call("get_products")).map((p) => [p.name, p]));
  await sell(byName.get("Kaşar Peyniri"), 2, "CASH");
  await sell(byName.get("Simit"), 1, "CREDIT_CARD");
  await sell(byName.get("Çay Demliği"), 1, "CASH");
  admin = await findUser(call, "admin");
});

after(async () => {
  for (const b of browsers) await b.close();
  await host?.stop();
});

async function browser(options) {
  const b = await launchBrowser(options);
  browsers.push(b);
  return b;
}

function inside(box, outer, what) {
  assert.ok(box && outer, `${what} is drawn`);
  const fits = box.x >= outer.x - 0.5 && box.y >= outer.y - 0.5 && box.x + box.width <= outer.x + outer.width + 0.5 && box.y + box.height <= outer.y + outer.height + 0.5;
  assert.ok(fits, `${what} lies inside ${JSON.stringify(outer)}: ${JSON.stringify(box)}`);
}

const viewportBox = (v) => ({ x: 0, y: 0, width: v.width, height: v.height });

describe("the reports' amounts", () => {
  // [locale, the three cards, the best seller's revenue, the quick view's totals, the history's totals]
  for (const [locale, cards, best, quick] of [
    ["tr-TR", ["₺2.836,69", "3", "₺945,563"], "₺2.469", ["₺301.79", "₺65.90", "₺2469.00"]],
    ["en-US", ["₺2,836.69", "3", "₺945.563"], "₺2,469", ["₺301.79", "₺65.90", "₺2469.00"]],
  ]) {
    test(`carry "₺" in front, each in its own form, in the ${locale} number format`, async () => {
      const page = await openSignedInPage(await browser({ locale }), admin);
      try {
        await openModule(page, host, "Fişler & Raporlar", "reports-screen");
        const card = (title) => page.getByTestId("report-card").filter({ hasText: title }).getByTestId("figure");
        await card("GÜNLÜK CİRO").filter({ hasText: cards[0] }).waitFor();
        assert.deepEqual([await card("GÜNLÜK CİRO").textContent(), await card("İŞLEM ADEDİ").textContent(), await card("ORTALAMA SEPET").textContent()], cards);

        const topRow = page.locator("li").filter({ hasText: "Kaşar Peyniri" }).first();
        await topRow.getByText(best, { exact: true }).waitFor();
        const quickView = page.locator("section").filter({ hasText: "Hızlı Bakış" });
        const totals = await quickView.locator("li .font-black").allTextContents();
        assert.deepEqual([...totals].sort(), [...quick].sort());

        await page.getByRole("button", { name: "TÜMÜ GÖR" }).click();
        await page.getByTestId("history-row").first().waitFor();
        const rows = await page.getByTestId("history-row").allTextContents();
        assert.equal(rows.length, 3);
        for (const amount of quick) assert.ok(rows.some((r) => r.includes(amount)), `the history shows ${amount}: ${rows}`);
      } finally {
        await page.close();
      }
    });
  }
});

describe("the stock screen's cards", () => {
  for (const viewport of TILL_SIZES) {
    test(`${viewport.width}×${viewport.height}: every figure stays inside its card, a nine-digit value too`, async () => {
      const page = await openSignedInPage(await browser(), admin, { viewport });
      try {
        await openModule(page, host, "Stok & Envanter", "stock-screen");
        const cards = page.getByTestId("stat-card");
        await cards.filter({ hasText: "Stok Değeri" }).getByText("₺999.999.999,99", { exact: true }).waitFor();
        assert.equal(await cards.count(), 4);
        for (let i = 0; i < 4; i++) {
          const card = cards.nth(i);
          const figure = card.getByTestId("figure");
          const what = `the figure "${await figure.textContent()}"`;
          inside(await figure.boundingBox(), await card.boundingBox(), what);
          inside(await card.boundingBox(), viewportBox(viewport), `card ${i + 1}`);
          // Drawn whole on one line: nothing cut, nothing wrapped.
          const drawn = await figure.evaluate((el) => ({ cut: el.scrollWidth > el.clientWidth, lines: Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)) }));
          assert.deepEqual(drawn, { cut: false, lines: 1 }, what);
        }
        const scroll = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        assert.equal(scroll, 0, "no horizontal scroll bar");
      } finally {
        await page.close();
      }
    });
  }
});

describe("the sidebar at a till's height", () => {
  for (const [viewport, modules, count] of [
    [TILL_SIZES[0], "all", 15],
    [TILL_SIZES[1], "default", 10],
  ]) {
    test(`${viewport.width}×${viewport.height} with the ${modules} modules: all ${count} entries show without scrolling`, async () => {
      const settings = await call("get_app_settings");
      await call("save_app_settings", { settings: { ...settings, enabled_modules: modules === "all" ? [...defaults, ...ALL_MODULES] : defaults } });
      const page = await openSignedInPage(await browser(), admin, { viewport });
      try {
        await openModule(page, host, "Genel Bakış", "dashboard-screen");
        const entries = page.locator("aside nav button");
        assert.equal(await entries.count(), count);
        const nav = page.locator("aside nav");
        assert.deepEqual(await nav.evaluate((el) => ({ scrolls: el.scrollHeight > el.clientHeight, top: el.scrollTop })), { scrolls: false, top: 0 });
        const navBox = await nav.boundingBox();
        for (let i = 0; i < count; i++) {
          const entry = entries.nth(i);
          const box = await entry.boundingBox();
          inside(box, navBox, `the entry ${await entry.getAttribute("aria-label")}`);
          inside(box, viewportBox(viewport), `the entry ${await entry.getAttribute("aria-label")}`);
        }
        inside(await page.getByRole("button", { name: "Oturumu Kapat" }).boundingBox(), viewportBox(viewport), "the sign-out button");
        inside(await page.locator("aside").boundingBox(), viewportBox(viewport), "the sidebar");
      } finally {
        await page.close();
      }
    });
  }
});
