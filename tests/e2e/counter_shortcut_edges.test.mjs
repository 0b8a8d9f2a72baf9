// The counter's shortcuts at their edges, in Chromium against a fresh dev host: none acts while
// one of the counter's dialogs or panels shows, and a letter stored for one (from before the
// shortcut tab refused letters) is no shortcut, so a code that starts with it is a code.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { counterView, saleCount, SCANNER_PRODUCTS, SIMIT, simitBasket as simitBasketOf, useCounter } from "./counter.mjs";
import { customerRecord, messageMark, toastShown, waitUntil } from "./devhost.mjs";

let page;
let call;

useCounter(
  {
    // "Q" stored before the tab refused letters; the rest built in.
    shortcuts: { cancel_sale: "Q", complete_payment_cash: "F12", complete_payment_card: "F11", open_customer_search: "F2", clear_basket: "F4", focus_barcode: "F1" },
    seed: async (call) => {
      await call("save_customer", { customer: customerRecord("Quentin Ltd", "44444444440") });
      await call("save_customer", { customer: customerRecord("Mehmet Demir", "33333333330") });
    },
    products: [...SCANNER_PRODUCTS, { name: "Etiketli Kutu", barcode: "QX1", sale_price: 10 }],
  },
  (counter) => {
    ({ page, call } = counter);
  },
);

const { cancelledSince, field, fieldHasFocus, shownLines, scan } = counterView(() => page);
const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? "");

const simitBasket = () => simitBasketOf(page);

describe("no shortcut behind a dialog of the counter", () => {
  test("F4 and F12 on a row of Müşteri Seç empty nothing and sell nothing; after the panel closes they act", async () => {
    await simitBasket();
    const mark = await messageMark(page);
    const sales = await saleCount(call);
    await page.keyboard.press("F2");
    const picker = page.getByRole("dialog", { name: "Müşteri Seç" });
    await picker.waitFor();
    const row = picker.getByTestId("customer-choice").filter({ hasText: "Quentin Ltd" });
    await row.focus();
    for (const key of ["F4", "F12", "F11", "F2"]) {
      await page.keyboard.press(key);
      assert.match(await focusedText(), /Quentin Ltd/, `${key} leaves the focus on the row`);
    }
    // The page handles keys in order: a scan after them shows they were all handled.
    await scan(SIMIT);
    await page.getByTestId("basket-qty").getByText("2").waitFor();
    assert.deepEqual(await shownLines(), [["Simit", "2"]], "the basket stays");
    assert.ok(!(await cancelledSince(mark)), "nothing cancelled");
    assert.equal(await saleCount(call), sales, "no sale");
    assert.ok(await picker.isVisible(), "the chooser stays");

    // The panel behind the chooser is a dialog too.
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.waitFor();
    await page.keyboard.press("F4");
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    assert.deepEqual(await shownLines(), [["Simit", "2"]]);
    assert.ok(!(await cancelledSince(mark)), "nothing cancelled");

    await waitUntil(fieldHasFocus);
    await page.keyboard.press("F4");
    await page.getByText("SEPET BOŞ").waitFor();
  });

  test("F4 over the scale panel and the quick menu empties nothing", async () => {
    await simitBasket();
    const mark = await messageMark(page);
    await page.getByTestId("weight-box").click();
    await page.getByText("TERAZİ AYARI").waitFor();
    await page.keyboard.press("F4");
    await page.getByRole("button", { name: "Kapat", exact: true }).click();
    await page.getByText("TERAZİ AYARI").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "ANA MENÜ" }).click();
    const menu = page.getByRole("button", { name: /Menüyü Kapat/ });
    await menu.waitFor();
    await page.keyboard.press("F4");
    await menu.click();
    await menu.waitFor({ state: "detached" });
    await waitUntil(fieldHasFocus);
    // A scan shows the keys before it handled.
    await scan(SIMIT);
    await page.getByTestId("basket-qty").getByText("2").waitFor();
    assert.deepEqual(await shownLines(), [["Simit", "2"]]);
    assert.ok(!(await cancelledSince(mark)), "nothing cancelled");
  });
});

describe("a letter stored as a shortcut", () => {
  test("is none: \"QX1\" scanned on the field and on a control is added, nothing cancelled", async () => {
    await simitBasket();
    const mark = await messageMark(page);
    await scan("QX1");
    await toastShown(page, mark, "Etiketli Kutu sepete eklendi.");
    // On a control of the counter: the code goes into the field.
    await page.getByRole("button", { name: "TEMİZLE", exact: true }).focus();
    await scan("QX1");
    await waitUntil(async () => JSON.stringify(await shownLines()) === JSON.stringify([["Simit", "1"], ["Etiketli Kutu", "2"]]));
    assert.ok(!(await cancelledSince(mark)), "nothing cancelled");
    // A lone q on a control starts a code: it goes into the field.
    await page.getByRole("button", { name: "TEMİZLE", exact: true }).focus();
    await page.keyboard.press("q");
    await waitUntil(fieldHasFocus);
    assert.equal(await field().inputValue(), "q");
    assert.ok(!(await cancelledSince(mark)), "nothing cancelled");
    assert.equal(await page.getByTestId("basket-line").count(), 2);
  });
});
