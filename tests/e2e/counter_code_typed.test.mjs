// The code being typed is one, in Chromium against a fresh dev host: a box that opens while a
// code is typed (a favourite's star whose call fails late) takes the whole code, the characters
// already in the barcode field with it, and the code is added once when the box has closed; while
// a look-up holds the keys, the code being typed shows beside the kept count and Backspace in the
// field corrects it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { counterView, emptyBasket, holdLookUp, KAHVE, recordLookUps, SCANNER_PRODUCTS, SIMIT, useCounter } from "./counter.mjs";
import { messageMark, openMessages, toastShown, waitUntil } from "./devhost.mjs";

let page;
const lookedUp = [];

useCounter({ products: SCANNER_PRODUCTS }, (counter) => {
  ({ page } = counter);
  recordLookUps(page, lookedUp);
});

const { field, fieldHasFocus, message, shownLines } = counterView(() => page);

// Holds the page's next call of `cmd` until fail(), which makes it fail as a lost link does.
async function holdToFail(cmd) {
  let fail;
  const failed = new Promise((resolve) => (fail = resolve));
  let arrived;
  const asked = new Promise((resolve) => (arrived = resolve));
  await page.route("**/__ipc", async (route) => {
    if (JSON.parse(route.request().postData() ?? "{}").cmd !== cmd) return route.continue();
    arrived();
    await failed;
    return route.abort();
  });
  return { asked, fail: () => fail() };
}

describe("a code cut by a box that opens late", () => {
  test("the box takes the whole code: added once after it closes, nothing left in the field", async () => {
    await waitUntil(fieldHasFocus);
    const star = await holdToFail("toggle_favorite");
    await page.getByTestId("product-tile").filter({ hasText: "Kaşar Peyniri" }).getByRole("button", { name: "Favori" }).click();
    await star.asked;
    await waitUntil(fieldHasFocus);
    lookedUp.length = 0;
    await page.keyboard.type(SIMIT.slice(0, 7), { delay: 7 });
    star.fail();
    const box = message("Hata");
    await box.waitFor();
    await page.keyboard.type(SIMIT.slice(7), { delay: 7 });
    await page.keyboard.press("Enter");
    // The box tells of the kept code; a press of its button closes it.
    await page.getByText("1 barkod bekliyor; pencere kapanınca eklenecek.").waitFor();
    const mark = await messageMark(page);
    await box.getByRole("button", { name: "Tamam" }).click();
    await page.getByTestId("basket-line").waitFor();
    await toastShown(page, mark, "Simit sepete eklendi.");
    assert.deepEqual(await shownLines(), [["Simit", "1"]]);
    assert.deepEqual(lookedUp, [SIMIT], "looked up once, whole");
    assert.equal(await field().inputValue(), "");
    assert.equal(await openMessages(page).count(), 0, "no Ürün Bulunamadı");
    await page.unrouteAll({ behavior: "wait" });
  });
});

describe("Backspace while a look-up holds the keys", () => {
  test("corrects the code being typed, which shows where the kept count is; the corrected code is added", async () => {
    await emptyBasket(page);
    await waitUntil(fieldHasFocus);
    lookedUp.length = 0;
    const held = await holdLookUp(page, KAHVE);
    await page.keyboard.type(KAHVE, { delay: 7 });
    await page.keyboard.press("Enter");
    await held.asked;
    // A slip: one digit too many, taken back.
    await page.keyboard.type(SIMIT + "7", { delay: 7 });
    const line = page.getByTestId("kept-codes");
    await line.getByText(`Yazılan barkod: ${SIMIT}7`).waitFor();
    await page.keyboard.press("Backspace");
    await line.getByText(`Yazılan barkod: ${SIMIT}`, { exact: true }).waitFor();
    assert.equal(await field().inputValue(), KAHVE, "the field's old text stays as it was");
    await page.keyboard.press("Enter");
    await held.release();
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 2);
    assert.deepEqual(await shownLines(), [["Filtre Kahve", "1"], ["Simit", "1"]]);
    assert.deepEqual(lookedUp, [KAHVE, SIMIT]);
    await line.waitFor({ state: "detached" });
  });
});
