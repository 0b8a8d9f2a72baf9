// The counter on a till's screen: at 1366×768 and 1280×720 with the sidebar open, every control
// a cashier needs lies inside the window, the page has no horizontal scroll bar, the sidebar
// reaches all its entries by scrolling inside itself, and amounts up to ₺9999999.99 show whole.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ALL_MODULES, openModule, openSignedInPage, productRecord, useDevhost } from "./devhost.mjs";

let host;
let browser;
let admin;

const NAMES = ["Tam Yağlı Beyaz Peynir", "Süzme Çiçek Balı 850 g", "Domates Salçası", "Ekmek", "Çay 1 kg", "Zeytinyağı Sızma 1 lt"];
// Dear goods: eight ingots and a ring come to ₺9999999.90, the most a basket shows in its form.
const DEAR = [
  { name: "Külçe Altın 1 kg", barcode: "8690000000998", sale_price: 1234567.89 },
  { name: "Pırlanta Yüzük", barcode: "8690000000999", sale_price: 123456.78 },
];

useDevhost(
  {
    settings: { pos_ip: "" },
    modules: ALL_MODULES,
    seed: async (call) => {
      for (const [i, name] of NAMES.entries()) await call("save_product", { product: productRecord({ barcode: `86910000000${10 + i}`, name, sale_price: 1234.5 + i }) });
      for (const p of DEAR) await call("save_product", { product: productRecord(p) });
    },
  },
  (opened) => {
    ({ host, browser, admin } = opened);
  },
);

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

// How an amount is drawn inside `container`: its text, whether its box holds the text without
// scrolling, whether the text's own rectangle lies inside the box, the container and every
// ancestor between them that clips, and how many lines it takes.
function drawnAmount(el, container) {
  const range = document.createRange();
  range.selectNodeContents(el);
  const text = range.getBoundingClientRect();
  const within = (outer) => text.left >= outer.left - 0.5 && text.right <= outer.right + 0.5 && text.top >= outer.top - 0.5 && text.bottom <= outer.bottom + 0.5;
  const clippedBy = [];
  for (let a = el; a && a !== container.parentElement; a = a.parentElement) {
    const style = getComputedStyle(a);
    const clips = a === el || a === container || style.overflowX !== "visible" || style.overflowY !== "visible";
    if (clips && !within(a.getBoundingClientRect())) clippedBy.push(a.dataset.testid || a.tagName);
  }
  const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
  return {
    text: el.textContent,
    scrolls: el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight,
    clippedBy,
    ellipsis: getComputedStyle(el).textOverflow === "ellipsis" && el.scrollWidth > el.clientWidth,
    lines: Math.round(text.height / lineHeight),
    inView: within({ left: 0, top: 0, right: innerWidth, bottom: innerHeight }),
  };
}

async function assertWhole(amount, container, expected, what) {
  const drawn = await amount.evaluate(drawnAmount, await container.elementHandle());
  assert.deepEqual(drawn, { text: expected, scrolls: false, clippedBy: [], ellipsis: false, lines: 1, inView: true }, what);
}

describe("long amounts at the counter", () => {
  for (const viewport of [
    { width: 1366, height: 768 },
    { width: 1280, height: 720 },
  ]) {
    test(`${viewport.width}×${viewport.height}: seven-digit line totals, the big total and the panel's amount show whole`, async () => {
      const page = await openSignedInPage(browser, admin, { viewport });
      try {
        await openModule(page, host, "Hızlı Satış (POS)", "pos-screen");
        await page.getByTestId("product-tile").first().waitFor();
        // The page's storage keeps the basket of the test before.
        await page.getByRole("button", { name: "TEMİZLE", exact: true }).click();
        await page.getByText("SEPET BOŞ").waitFor();
        const field = page.getByLabel("Barkod");
        for (const [text, name] of [[`8*${DEAR[0].barcode}`, DEAR[0].name], [DEAR[1].barcode, DEAR[1].name]]) {
          await field.fill(text);
          await field.press("Enter");
          await page.getByTestId("basket-name").filter({ hasText: name }).waitFor();
        }
        const basket = page.getByTestId("basket");
        const lines = page.getByTestId("basket-line");
        await page.getByTestId("pos-total").filter({ hasText: "₺9999999.90" }).waitFor();

        for (const [i, total, price] of [
          [0, "₺9876543.12", "₺1234567.89 / Adet"],
          [1, "₺123456.78", "₺123456.78 / Adet"],
        ]) {
          const line = lines.nth(i);
          await assertWhole(line.getByTestId("basket-total"), basket, total, `line ${i + 1}'s total`);
          await assertWhole(line.getByText(price, { exact: true }), basket, price, `line ${i + 1}'s price`);
          assert.ok((await line.getByTestId("basket-name").evaluate((el) => el.clientWidth)) >= 150, `line ${i + 1}'s name keeps its room`);
        }
        const totalBox = page.locator("div").filter({ has: page.getByText("TOPLAM TUTAR", { exact: true }) }).last();
        await assertWhole(page.getByTestId("pos-total"), totalBox, "₺9999999.90", "the big total");

        await page.getByRole("button", { name: "Ödeme Paneli" }).click();
        const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
        await assertWhole(panel.getByTestId("panel-amount"), panel, "₺9999999.90", "the panel's amount");
        // Closed again: the panel's flag is stored with the basket.
        await panel.getByRole("button", { name: "Kapat" }).click();
        await panel.waitFor({ state: "detached" });

        const scroll = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        assert.equal(scroll, 0, "no horizontal scroll bar");
      } finally {
        await page.close();
      }
    });
  }
});
