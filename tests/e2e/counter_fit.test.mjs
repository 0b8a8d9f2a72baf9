// The counter on a till's screen: at 1366×768 and 1280×720 with the sidebar open, every control
// a cashier needs lies inside the window, the page has no horizontal scroll bar, and the
// sidebar reaches all its entries by scrolling inside itself.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { commandCaller, findUser, finishFirstRun, launchBrowser, openModule, openSignedInPage, startDevhost } from "./devhost.mjs";

let host;
let browser;
let call;
let admin;

const ALL_MODULES = ["pos", "stock", "service", "crm", "suppliers", "marketplace", "finance", "campaigns", "personnel", "calendar", "ai", "reports", "organization"];
const NAMES = ["Tam Yağlı Beyaz Peynir", "Süzme Çiçek Balı 850 g", "Domates Salçası", "Ekmek", "Çay 1 kg", "Zeytinyağı Sızma 1 lt"];

before(async () => {
  host = await startDevhost();
  call = commandCaller(host);
  await finishFirstRun(call, { settings: { pos_ip: "" }, modules: ALL_MODULES });
  for (const [i, name] of NAMES.entries()) {
    await call("save_product", {
      product: {
        id: "", branch_id: "main", barcode: `86910000000${10 + i}`, name, category_id: null, unit: "Adet", purchase_price: 1, sale_price: 1234.5 + i,
        tax_rate: 20, stock_quantity: 100, min_stock_level: 5, is_favorite: false, is_active: true, synced: false, updated_at: new Date().toISOString(), tare_weight: 0,
      },
    });
  }
  admin = await findUser(call, "admin");
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

function inside(box, viewport, what) {
  assert.ok(box, `${what} is drawn`);
  const fits = box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width + 0.5 && box.y + box.height <= viewport.height + 0.5;
  assert.ok(fits, `${what} lies inside ${viewport.width}×${viewport.height}: ${JSON.stringify(box)}`);
}

describe("the counter at a till's screen size", () => {
  for (const viewport of [
    { width: 1366, height: 768 },
    { width: 1280, height: 720 },
  ]) {
    test(`${viewport.width}×${viewport.height}: the controls, the whole basket and the sidebar fit`, async () => {
      const page = await openSignedInPage(browser, admin, { viewport });
      try {
        await openModule(page, host, "Hızlı Satış (POS)", "pos-screen");
        await page.getByTestId("product-tile").first().waitFor();
        const field = page.getByLabel("Barkod");
        for (const [i, name] of NAMES.entries()) {
          await field.fill(`86910000000${10 + i}`);
          await field.press("Enter");
          await page.getByTestId("basket-name").filter({ hasText: name }).waitFor();
        }

        // The sidebar is open at these widths and takes its room beside the counter.
        const sidebar = await page.locator("aside").boundingBox();
        assert.ok(sidebar.width > 200, `the sidebar is open: ${sidebar.width}`);

        for (const [what, locator] of [
          ["the barcode field", field],
          ["the weight box", page.getByTestId("weight-box")],
          ["the customer button", page.getByRole("button", { name: "Müşteriler" })],
          ["the history button", page.getByRole("button", { name: "Satış Geçmişi" })],
          ["the total", page.getByTestId("pos-total")],
          ["the basket", page.getByTestId("basket")],
          ["the cash button", page.getByRole("button", { name: /^NAKİT/ })],
          ["the card button", page.getByRole("button", { name: /^KART/ })],
        ]) {
          inside(await locator.boundingBox(), viewport, what);
        }

        // Every line of the basket shows, its name at full length or cut with an ellipsis.
        const basket = await page.getByTestId("basket").boundingBox();
        const names = page.getByTestId("basket-name");
        assert.equal(await names.count(), NAMES.length);
        for (let i = 0; i < NAMES.length; i++) {
          const line = await page.getByTestId("basket-line").nth(i).boundingBox();
          inside(line, viewport, `basket line ${i + 1}`);
          assert.ok(line.y + line.height <= basket.y + basket.height + 0.5, `basket line ${i + 1} shows inside the basket`);
          const shown = await names.nth(i).evaluate((el) => ({ full: el.scrollWidth <= el.clientWidth, width: el.clientWidth, ellipsis: getComputedStyle(el).textOverflow }));
          assert.equal(shown.ellipsis, "ellipsis");
          assert.ok(shown.width >= 150, `basket name ${i + 1} has room: ${shown.width} px`);
          if (NAMES[i].length <= 16) assert.ok(shown.full, `"${NAMES[i]}" shows whole`);
        }

        // Every category chip lies inside the window and inside its row, and the row scrolls
        // neither way: no chip is cut or hidden behind a scroll bar.
        const chips = page.getByTestId("category-chips").getByRole("button");
        const chipNames = await chips.allTextContents();
        assert.deepEqual(chipNames.slice(0, 2), ["TÜMÜ", "FAVORİLER"]);
        for (const name of ["GIDA", "İÇECEK", "TEMİZLİK", "DİĞER"]) assert.ok(chipNames.includes(name), `the chip ${name}`);
        const row = await page.getByTestId("category-chips").boundingBox();
        for (let i = 0; i < chipNames.length; i++) {
          const box = await chips.nth(i).boundingBox();
          inside(box, viewport, `the chip ${chipNames[i]}`);
          assert.ok(box.x >= row.x - 0.5 && box.x + box.width <= row.x + row.width + 0.5, `the chip ${chipNames[i]} lies inside its row`);
        }
        const rowScroll = await page.getByTestId("category-chips").evaluate((el) => ({ x: el.scrollWidth - el.clientWidth, y: el.scrollHeight - el.clientHeight }));
        assert.deepEqual(rowScroll, { x: 0, y: 0 }, "the chip row has no scroll bar");

        // The field's hint shows whole.
        const hint = await field.evaluate((el) => {
          const style = getComputedStyle(el, "::placeholder");
          const ctx = document.createElement("canvas").getContext("2d");
          ctx.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
          const spacing = parseFloat(style.letterSpacing) || 0;
          const text = el.placeholder;
          const room = el.clientWidth - parseFloat(getComputedStyle(el).paddingLeft) - parseFloat(getComputedStyle(el).paddingRight);
          return { text, width: ctx.measureText(text).width + spacing * text.length, room };
        });
        assert.equal(hint.text, "BARKOD VEYA ÜRÜN ARA...");
        assert.ok(hint.width <= hint.room, `the placeholder fits: ${hint.width.toFixed(1)} px of ${hint.room.toFixed(1)} px`);

        const scroll = await page.evaluate(() => {
          const main = document.querySelector("main");
          return { page: document.documentElement.scrollWidth - document.documentElement.clientWidth, main: main.scrollWidth - main.clientWidth };
        });
        assert.deepEqual(scroll, { page: 0, main: 0 }, "no horizontal scroll bar");

        // All entries, Tedarikçiler and Ayarlar included; those below the fold come into view
        // by scrolling the sidebar's own list, never the page.
        const entries = page.locator("aside nav button");
        assert.equal(await entries.count(), 15);
        const nav = await page.locator("aside nav").boundingBox();
        inside(nav, viewport, "the sidebar's list");
        for (let i = 0; i < 15; i++) {
          const entry = entries.nth(i);
          await entry.scrollIntoViewIfNeeded();
          const box = await entry.boundingBox();
          inside(box, viewport, `sidebar entry ${await entry.getAttribute("aria-label")}`);
          assert.ok(box.y >= nav.y - 0.5 && box.y + box.height <= nav.y + nav.height + 0.5, "the entry shows inside the sidebar's list");
        }
        await page.getByRole("button", { name: "Ayarlar" }).waitFor();
        inside(await page.getByRole("button", { name: "Oturumu Kapat" }).boundingBox(), viewport, "the sign-out button");
        assert.equal(await page.evaluate(() => window.scrollY), 0);
      } finally {
        await page.close();
      }
    });
  }
});
