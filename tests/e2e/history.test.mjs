// The two long histories in Chromium against a fresh dev host: more sales than one window of
// rows, so that the reports' "İşlem Geçmişi" and the cash book's "Günlük Kasa" must reach the
// oldest rows by scrolling and find them by searching the whole history in the store.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { commandCaller, findUser, finishFirstRun, launchBrowser, openModule, openSignedInPage, startDevhost, waitUntil } from "./devhost.mjs";

let host;
let browser;
let page;
let call;
const SALES = 230; // more than two windows of 100 rows
let oldest; // the first sale made, the last row of both lists
let newest;

const sale = (product, customerId) =>
  call("complete_sale", {
    sale: { branch_id: "main", user_id: "admin", customer_id: customerId, total_amount: 10, discount_amount: 0, payment_method: "CASH", items: [{ product_id: product.id, quantity: 1, unit_price: 10, tax_amount: 0.91, total_price: 10 }] },
  });

before(async () => {
  host = await startDevhost();
  call = commandCaller(host);
  await finishFirstRun(call, { settings: { pos_ip: "" }, modules: ["finance"] });
  await call("save_product", {
    product: { id: "", branch_id: "main", barcode: "8690000000099", name: "Simit", category_id: null, unit: "Adet", purchase_price: 5, sale_price: 10, tax_rate: 10, stock_quantity: 1000, min_stock_level: 0, is_favorite: false, is_active: true, synced: false, updated_at: new Date().toISOString(), tare_weight: 0 },
  });
  const simit = (await call("get_products")).find((p) => p.name === "Simit");
  await call("save_customer", { customer: { id: "", branch_id: "main", kind: "INDIVIDUAL", name: "İlker Şahin", tax_id: "", phone: "", email: "", balance: 0, risk_limit: 0 } });
  const ilker = (await call("get_customers")).find((c) => c.name === "İlker Şahin");
  // The oldest sale is İlker's; the rest are anonymous.
  oldest = await sale(simit, ilker.id);
  for (let i = 1; i < SALES; i++) newest = await sale(simit, null);
  // An expense older than every sale: the last row of the cash book.
  await call("save_expense", { expense: { id: "", branch_id: "main", category: "Kira", amount: 750, description: "Eski dükkân kirası", date: "2020-01-01T00:00:00.000Z" } });
  const admin = await findUser(call, "admin");
  browser = await launchBrowser();
  page = await openSignedInPage(browser, admin, { viewport: { width: 1366, height: 768 } });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// The rows drawn of a table, as their texts.
const texts = (testId) => page.getByTestId(testId).allInnerTexts();

// Scrolls the table to its end and waits until its last row shows `text`.
async function scrollToEnd(table, testId, text) {
  await table.evaluate((el) => (el.scrollTop = el.scrollHeight));
  await waitUntil(async () => (await texts(testId)).at(-1)?.includes(text));
}

describe("the reports' history", () => {
  test("shows the newest sales first, reaches the oldest by scrolling and finds old sales by id and by customer", async () => {
    await openModule(page, host, "Fişler & Raporlar", "reports-screen");
    await page.getByRole("button", { name: "İşlem Geçmişi" }).click();
    const table = page.getByRole("table", { name: "İşlem Geçmişi" });
    await page.getByTestId("history-row").first().getByText("#" + newest.slice(-8).toUpperCase()).waitFor();
    // Only the rows in view are drawn, not the whole history.
    assert.ok((await page.getByTestId("history-row").count()) < 60);
    assert.equal(await table.getAttribute("aria-rowcount"), String(SALES));

    await scrollToEnd(table, "history-row", "#" + oldest.slice(-8).toUpperCase());
    assert.match((await texts("history-row")).at(-1), /İlker Şahin/);

    const search = page.getByPlaceholder("Fiş no, müşteri adı veya tarih ile arama yapın...");
    const cases = [
      // The end of the oldest sale's id, in lower case, and the customer's name in any case.
      [oldest.slice(-5).toLowerCase(), 1],
      ["şahin", 1],
      ["İLKER", 1],
      ["ilker", 0], // "İlker" reads "i̇lker" in lower case, as the page's own comparison has it
      ["perakende", 0], // the label of a sale without a customer is no name
    ];
    for (const [text, found] of cases) {
      await search.fill(text);
      if (found) {
        await waitUntil(async () => (await table.getAttribute("aria-rowcount")) === String(found));
        assert.match((await texts("history-row"))[0], new RegExp("#" + oldest.slice(-8).toUpperCase()));
      } else {
        await page.getByText("Aranan kriterlerde işlem bulunamadı.").waitFor();
      }
    }
    await search.fill("");
    await waitUntil(async () => (await table.getAttribute("aria-rowcount")) === String(SALES));
  });
});

describe("the cash book", () => {
  test("lists every movement newest first a window at a time and searches them all", async () => {
    await page.getByRole("button", { name: "Finans & Kasa" }).click();
    await page.getByTestId("finance-screen").waitFor();
    await page.getByRole("tab", { name: "Günlük Kasa (İşlemler)" }).click();
    const table = page.getByRole("table", { name: "Günlük Kasa (İşlemler)" });
    await waitUntil(async () => (await table.getAttribute("aria-rowcount")) === String(SALES + 1));
    assert.ok((await page.getByTestId("finance-row").count()) < 60);
    await scrollToEnd(table, "finance-row", "Eski dükkân kirası");

    const search = page.getByPlaceholder("Ara (kategori, açıklama)...");
    await search.fill("DÜKKÂN");
    await waitUntil(async () => (await table.getAttribute("aria-rowcount")) === "1");
    assert.match((await texts("finance-row"))[0], /Eski dükkân kirası/);
    await search.fill("cash");
    await waitUntil(async () => (await table.getAttribute("aria-rowcount")) === String(SALES));
    await search.fill("yok böyle");
    await page.getByText("Arama sonucu bulunamadı.").waitFor();
  });
});
