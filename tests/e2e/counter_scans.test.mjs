// A scanner in rhythm at the counter, in Chromium against a fresh dev host: a scan while a
// message or a payment question shows presses nothing and is not lost. The box or question stays
// with the number of codes waiting until the cashier closes it; the codes are then entered in
// order into the right basket, the field's own code left selected. Behind the payment panel a
// scan goes into the barcode text without taking the focus; while the terminal holds the
// payment it is kept and counted, and entered into the next basket. Codes still waiting when the counter is left are named on the next
// screen.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { counterView, freshCounter as freshCounterOf, holdLookUp as holdLookUpOf, KAHVE, KASAR, PEYNIR, recordLookUps, saleCount, SCANNER_PRODUCTS, SIMIT, useCounter } from "./counter.mjs";
import { messageMark, openMessages, toastShown, waitUntil } from "./devhost.mjs";
import { closedPort } from "./peers.mjs";

let page;
let call;
let terminal;
let putOnScale;
// The barcodes the page looked up, in order.
const lookedUp = [];

useCounter(
  {
    // A receipt printer that refuses every connection.
    settings: async () => ({ receipt_printer_port: `127.0.0.2:${await closedPort("127.0.0.2")}` }),
    products: SCANNER_PRODUCTS,
  },
  (counter) => {
    ({ page, call, terminal, putOnScale } = counter);
    recordLookUps(page, lookedUp);
  },
);

const { fieldHasFocus, fieldState, message, messageHasFocus, shownLines, scan } = counterView(() => page);
const waitingLine = (n) => `${n} barkod bekliyor; pencere kapanınca eklenecek.`;

const holdLookUp = (code) => holdLookUpOf(page, code);

// freshCounter's counter with the scale empty too.
async function freshCounter() {
  await freshCounterOf(page, lookedUp);
  await putOnScale(0);
}

// A person's Enter on the box's focused button, and that box gone (or closing). Its element is
// watched, not its title: the next box may carry the same title and open at once.
async function closeWithEnter(box) {
  await waitUntil(messageHasFocus);
  const shown = await box.elementHandle();
  await page.keyboard.press("Enter");
  await page.waitForFunction((el) => !el.isConnected || el.classList.contains("swal2-hide"), shown, { timeout: 30_000 });
  await shown.dispose();
}

describe("a scan while a message about a code shows", () => {
  // When the next codes come after the unknown one: during its look-up (held until they are
  // typed), as its message shows, or once the message has the focus.
  const cases = [
    { when: "during the unknown code's look-up", held: true, next: [KAHVE] },
    { when: "as the message shows", next: [KAHVE] },
    { when: "once the message has the focus", focused: true, next: [KAHVE, SIMIT] },
  ];
  for (const c of cases) {
    test(`${c.when}: kept, the message stays with its count, and the codes enter in order once a person closes it`, async () => {
      await freshCounter();
      const held = c.held ? await holdLookUp("1234") : null;
      await scan("1234");
      if (held) {
        await held.asked;
        for (const code of c.next) await scan(code);
        await held.release();
      }
      const box = message("Ürün Bulunamadı");
      await box.waitFor();
      if (c.focused) await waitUntil(messageHasFocus);
      if (!held) for (const code of c.next) await scan(code);
      await box.getByText(waitingLine(c.next.length)).waitFor();
      assert.equal(await openMessages(page).count(), 1, "the message still shows");
      assert.deepEqual(await shownLines(), [], "nothing entered under it");

      await closeWithEnter(box);
      await waitUntil(async () => (await page.getByTestId("basket-line").count()) === c.next.length);
      const names = { [KAHVE]: "Filtre Kahve", [SIMIT]: "Simit" };
      assert.deepEqual(await shownLines(), c.next.map((code) => [names[code], "1"]));
      assert.deepEqual(lookedUp, ["1234", ...c.next]);
      assert.equal(await openMessages(page).count(), 0);
      await waitUntil(fieldHasFocus);
      assert.deepEqual(await fieldState(), { value: "1234", selected: "1234" }, "the unknown code stays, selected");
    });
  }

  test("a second unknown code gets its own message once the first is closed", async () => {
    await freshCounter();
    await scan("1234");
    const first = message("Ürün Bulunamadı");
    await first.waitFor();
    await scan("5678");
    await first.getByText(waitingLine(1)).waitFor();
    await closeWithEnter(first);
    // The second code's own message, with nothing waiting under it.
    const second = message("Ürün Bulunamadı");
    await second.waitFor();
    await waitUntil(() => lookedUp.length === 2);
    assert.equal(await second.getByText("barkod bekliyor", { exact: false }).count(), 0);
    await closeWithEnter(second);
    assert.deepEqual(lookedUp, ["1234", "5678"]);
    assert.deepEqual(await shownLines(), []);
    await waitUntil(fieldHasFocus);
    assert.deepEqual(await fieldState(), { value: "1234", selected: "1234" });
  });

  test("a weighed product kept under Terazi Hatası takes the weight of its scan, not of the close", async () => {
    await freshCounter();
    await scan(PEYNIR);
    const box = message("Terazi Hatası");
    await box.waitFor();
    await putOnScale(0.5);
    await scan(PEYNIR);
    await box.getByText(waitingLine(1)).waitFor();
    await putOnScale(2);
    await closeWithEnter(box);
    await page.getByTestId("basket-line").waitFor();
    assert.deepEqual(await shownLines(), [["Beyaz Peynir", "0.500"]]);
    await waitUntil(fieldHasFocus);
    assert.deepEqual(await fieldState(), { value: PEYNIR, selected: PEYNIR });
  });
});

describe("a scan while the last code is looked up", () => {
  test("is kept apart and entered after it; characters without their Enter yet go into the field", async () => {
    await freshCounter();
    const held = await holdLookUp(KAHVE);
    await scan(KAHVE);
    await held.asked;
    await scan(SIMIT);
    await page.keyboard.type(KASAR.slice(0, 3), { delay: 7 });
    assert.deepEqual(await fieldState(), { value: KAHVE, selected: "" }, "nothing is appended to the code being looked up");
    await held.release();
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 2);
    assert.deepEqual(await shownLines(), [["Filtre Kahve", "1"], ["Simit", "1"]]);
    await waitUntil(async () => (await fieldState()).value === KASAR.slice(0, 3));
    assert.ok(await fieldHasFocus());
    const mark = await messageMark(page);
    await page.keyboard.type(KASAR.slice(3), { delay: 7 });
    await page.keyboard.press("Enter");
    await toastShown(page, mark, "Kaşar Peyniri sepete eklendi.");
    assert.deepEqual(lookedUp, [KAHVE, SIMIT, KASAR]);
    assert.deepEqual(await fieldState(), { value: "", selected: "" });
  });
});

describe("a scan while a card payment asks or reports", () => {
  // A simit in the basket and a card payment the terminal refused; answers its question.
  async function refusedCard() {
    await freshCounter();
    await scan(SIMIT);
    await page.getByTestId("basket-line").waitFor();
    const asked = terminal.messages.length;
    await page.getByRole("button", { name: /^KART/ }).click();
    await waitUntil(() => terminal.messages.length === asked + 1);
    await terminal.release("DECLINED");
    const question = page.getByRole("alertdialog", { name: "Ödeme Onaylanmadı" });
    await question.waitFor();
    await waitUntil(() => question.evaluate((q) => q.contains(document.activeElement)));
    lookedUp.length = 0;
    return question;
  }

  test("Ödeme Onaylanmadı stays with its count; a person's İptal ends it and the code enters the basket kept", async () => {
    const question = await refusedCard();
    const sales = await saleCount(call);
    await scan(KAHVE);
    await question.getByTestId("kept-codes").getByText(waitingLine(1)).waitFor();
    assert.equal(await question.count(), 1, "the scan pressed nothing");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "İptal");

    await page.keyboard.press("Enter");
    await question.waitFor({ state: "detached" });
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 2);
    assert.deepEqual(await shownLines(), [["Simit", "1"], ["Filtre Kahve", "1"]]);
    assert.equal(await saleCount(call), sales, "İptal records nothing");
    assert.deepEqual(lookedUp, [KAHVE]);
    await waitUntil(fieldHasFocus);
  });

  test("Yazdırma Hatası after a sale continued by hand: two scans wait, then go into the new basket", async () => {
    const question = await refusedCard();
    const sales = await saleCount(call);
    // Tab goes on from İptal to Evet, Devam Et.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Evet, Devam Et");
    await page.keyboard.press("Enter");
    await question.waitFor({ state: "detached" });
    const box = message("Yazdırma Hatası");
    await box.waitFor();
    await scan(KAHVE);
    await scan(KASAR);
    await box.getByText(waitingLine(2)).waitFor();
    assert.equal(await openMessages(page).count(), 1);
    assert.deepEqual(lookedUp, [], "nothing is looked up while the sale is under way");

    await closeWithEnter(box);
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 2);
    assert.deepEqual(await shownLines(), [["Filtre Kahve", "1"], ["Kaşar Peyniri", "1"]]);
    assert.equal(await saleCount(call), sales + 1);
    const [sale] = await call("get_recent_sales");
    const items = await call("get_sale_details", { saleId: sale.id });
    assert.deepEqual(items.map((i) => [i.product_name, i.quantity]), [["Simit", 1]], "the sale is the paid lines only");
    assert.deepEqual(lookedUp, [KAHVE, KASAR]);
  });
});

describe("a scan behind the payment panel", () => {
  test("while the terminal holds its card payment: kept and counted on the panel, the focus on the panel itself; both go into the next basket", async () => {
    await freshCounter();
    await scan(SIMIT);
    await page.getByTestId("basket-line").waitFor();
    const sales = await saleCount(call);
    const asked = terminal.messages.length;
    await page.getByRole("button", { name: "Ödeme Paneli" }).click();
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.waitFor();
    await panel.getByRole("button", { name: "KREDİ KARTI" }).click();
    await panel.getByRole("button", { name: "TAHSİLATI BİTİR" }).click();
    await waitUntil(() => terminal.messages.length === asked + 1);
    await panel.getByTestId("terminal-wait").waitFor();
    // The pressed button is off: the panel itself has the focus, where a key presses nothing.
    await waitUntil(() => panel.evaluate((p) => p === document.activeElement));
    lookedUp.length = 0;

    await scan(KASAR);
    await scan(KAHVE);
    await panel.getByTestId("kept-codes").getByText("2 barkod bekliyor; ödeme bitince eklenecek.").waitFor();
    assert.deepEqual(await fieldState(), { value: "", selected: "" }, "nothing reached the barcode text");
    assert.ok(await panel.evaluate((p) => p === document.activeElement), "the focus stayed on the panel");
    assert.deepEqual(await shownLines(), [["Simit", "1"]]);
    assert.deepEqual(lookedUp, []);

    await terminal.release("APPROVED");
    await panel.waitFor({ state: "detached" });
    await waitUntil(async () => (await saleCount(call)) === sales + 1);
    const [sale] = await call("get_recent_sales");
    const items = await call("get_sale_details", { saleId: sale.id });
    assert.deepEqual(items.map((i) => [i.product_name, i.quantity]), [["Simit", 1]], "the sale is the basket paid");
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 2);
    assert.deepEqual(await shownLines(), [["Kaşar Peyniri", "1"], ["Filtre Kahve", "1"]]);
    assert.deepEqual(lookedUp, [KASAR, KAHVE]);
    await waitUntil(fieldHasFocus);
  });

  test("with no payment running, a scan on the panel's focused method enters the basket the panel sums", async () => {
    await freshCounter();
    await scan(SIMIT);
    await page.getByTestId("basket-line").waitFor();
    await page.getByRole("button", { name: "Ödeme Paneli" }).click();
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.waitFor();
    const card = panel.getByRole("button", { name: "KREDİ KARTI" });
    await waitUntil(() => panel.evaluate((p) => p.contains(document.activeElement)));
    await page.keyboard.press("Tab");
    await waitUntil(() => card.evaluate((b) => b === document.activeElement));
    const mark = await messageMark(page);
    await scan(KAHVE);
    await toastShown(page, mark, "Filtre Kahve sepete eklendi.");
    await panel.getByTestId("panel-amount").getByText("₺48.15").waitFor();
    assert.ok(await card.evaluate((b) => b === document.activeElement), "the focus stayed");
    assert.equal(await card.getAttribute("aria-pressed"), "false", "the scan's Enter pressed nothing");
    assert.deepEqual(await fieldState(), { value: "", selected: "" });
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    assert.deepEqual(await shownLines(), [["Simit", "1"], ["Filtre Kahve", "1"]]);
  });
});

describe("codes waiting as the counter is left", () => {
  test("a sign-out confirmed over two kept codes enters neither, and the sign-in screen says so", async () => {
    await freshCounter();
    await scan(SIMIT);
    await page.getByTestId("basket-line").waitFor();
    await page.getByRole("button", { name: "Oturumu Kapat" }).click();
    const box = message("Çıkış Yap");
    await box.waitFor();
    await waitUntil(messageHasFocus);
    await scan(KAHVE);
    await scan(KASAR);
    await box.getByText(waitingLine(2)).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Evet, Çıkış Yap");
    const mark = await messageMark(page);
    await page.keyboard.press("Enter");
    await toastShown(page, mark, "2 barkod sepete eklenmedi.");
    await page.getByLabel("Kullanıcı Adı").waitFor();
    assert.deepEqual(lookedUp, [SIMIT]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("pos-storage")).state.basket.map((l) => l.name));
    assert.deepEqual(stored, ["Simit"], "the kept basket has neither code");
  });
});
