// Shortcut keys stored before the shortcut tab refused the keys a scanner sends in every code
// (Shift for its capitals, digits, the Enter that ends a code), in Chromium against a fresh dev
// host: at the counter they act on nothing, so scans enter their products and nothing is paid
// or emptied.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { counterView, recordLookUps, saleCount, SCANNER_PRODUCTS, useCounter } from "./counter.mjs";
import { messageMark, toastsSince, waitUntil } from "./devhost.mjs";

let page;
let call;
let terminal;
const lookedUp = [];

useCounter(
  {
    shortcuts: { cancel_sale: "SHIFT", complete_payment_cash: "8", complete_payment_card: "ENTER", open_customer_search: "F2", clear_basket: "F4", focus_barcode: "F1" },
    products: SCANNER_PRODUCTS,
  },
  (counter) => {
    ({ page, call, terminal } = counter);
    recordLookUps(page, lookedUp);
  },
);

const { shownLines, scan } = counterView(() => page);

// Nothing was paid, asked of the terminal or started.
async function nothingPaid() {
  assert.equal(await saleCount(call), 0);
  assert.equal(terminal.messages.length, 0, "the terminal was never asked");
  assert.equal(await call("get_open_payment"), null);
  assert.equal(await page.getByTestId("payment-running").count(), 0);
}

describe("stored keys a scanner sends", () => {
  test('with "8" on the cash payment and Enter on the card, codes starting with 8 enter their products and pay nothing', async () => {
    await waitUntil(() => page.getByLabel("Barkod").evaluate((el) => el === document.activeElement));
    await scan("8690000000011");
    await page.getByTestId("basket-line").waitFor();
    await scan("8690000000028");
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 2);
    await scan("8690000000011");
    await waitUntil(async () => (await shownLines()).some(([n, q]) => n === "Filtre Kahve" && q === "2"));
    assert.deepEqual(await shownLines(), [["Filtre Kahve", "2"], ["Simit", "1"]]);
    assert.deepEqual(lookedUp, ["8690000000011", "8690000000028", "8690000000011"]);
    await nothingPaid();
  });

  test('with "SHIFT" on cancelling the sale, Shift alone or held empties nothing', async () => {
    const before = await shownLines();
    assert.ok(before.length > 0, "a basket to keep");
    const mark = await messageMark(page);
    await page.keyboard.press("Shift");
    await page.keyboard.down("Shift");
    await page.keyboard.press("Shift");
    await page.keyboard.up("Shift");
    await scan("8690000000035");
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === before.length + 1);
    assert.deepEqual((await shownLines()).filter(([n]) => n !== "Kaşar Peyniri"), before);
    assert.ok(!(await toastsSince(page, mark)).includes("Satış İptal Edildi"), "the sale was not cancelled");
    await nothingPaid();
  });
});
