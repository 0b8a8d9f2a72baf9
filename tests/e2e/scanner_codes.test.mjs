// Codes that carry letters and spaces, from a keyboard-wedge scanner in Chromium against a fresh
// dev host: inside a code every key is a character, never an assigned shortcut nor a press of
// the focused button; a letter typed into an entry is typed there; a code whose look-up fails is
// given back and the codes after it wait for the cashier; the chooser's search takes a code; a
// key whose keydown moved the focus presses nothing where it landed. Off the counter a code
// presses nothing: on the stock screen it lands in the search and deletes nothing.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { counterView, holdLookUp as holdLookUpOf, KAHVE, KASAR, recordLookUps, saleCount, SCANNER_PRODUCTS, SIMIT, simitBasket as simitBasketOf, useCounter } from "./counter.mjs";
import { customerRecord, messageMark, openMessages, toastShown, waitUntil } from "./devhost.mjs";

let page;
let call;
let terminal;
const lookedUp = [];

useCounter(
  {
    // Two letters for actions that empty the basket: a code's letters must never run them.
    shortcuts: { cancel_sale: "Q", complete_payment_cash: "F12", complete_payment_card: "F11", open_customer_search: "F2", clear_basket: "B", focus_barcode: "F1" },
    seed: async (call) => {
      await call("save_customer", { customer: customerRecord("Bülent Kaya", "22222222220") });
      await call("save_customer", { customer: customerRecord("Mehmet Demir", "33333333330") });
      await call("save_customer", { customer: customerRecord("Ayşe Yılmaz", "11111111110") });
    },
    products: [
      ...SCANNER_PRODUCTS,
      { name: "Etiketli Kutu", barcode: "XQ1", sale_price: 10 },
      { name: "Vidalı Kapak", barcode: "AB 12", sale_price: 5 },
      { name: "Silinecek Ürün", barcode: "8690000000042", sale_price: 1 },
    ],
  },
  (counter) => {
    ({ page, call, terminal } = counter);
    recordLookUps(page, lookedUp);
  },
);

const { cancelledSince, fieldHasFocus, fieldState, message, messageHasFocus, shownLines, scan } = counterView(() => page);
const focusedName = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") || document.activeElement?.textContent?.trim() || "");

const holdLookUp = (code) => holdLookUpOf(page, code);

// simitBasket's counter with the look-ups forgotten.
async function simitBasket() {
  await simitBasketOf(page);
  lookedUp.length = 0;
}

describe("a code with letters and spaces at the counter", () => {
  const NAMES = { XQ1: "Etiketli Kutu", "AB 12": "Vidalı Kapak" };
  const cases = [
    { code: "XQ1", where: "field" },
    { code: "XQ1", where: "button" },
    { code: "XQ1", where: "box" },
    { code: "AB 12", where: "button" },
    { code: "AB 12", where: "box" },
  ];
  for (const c of cases) {
    test(`"${c.code}" scanned ${c.where === "field" ? "into the field" : c.where === "button" ? "on a focused button" : "under a message box"} is one code: no shortcut, no press`, async () => {
      await simitBasket();
      const mark = await messageMark(page);
      let box = null;
      if (c.where === "button") {
        await page.keyboard.press("Shift+Tab");
        await waitUntil(async () => (await focusedName()) === "Ödeme Paneli");
      } else if (c.where === "box") {
        await scan("1234");
        box = message("Ürün Bulunamadı");
        await box.waitFor();
        await waitUntil(messageHasFocus);
      }
      await scan(c.code);
      if (box) {
        await box.getByText("1 barkod bekliyor; pencere kapanınca eklenecek.").waitFor();
        assert.equal(await openMessages(page).count(), 1, "the space and the Enter closed nothing");
        await page.keyboard.press("Enter");
        await box.waitFor({ state: "detached" });
      }
      await toastShown(page, mark, `${NAMES[c.code]} sepete eklendi.`);
      assert.deepEqual(await shownLines(), [["Simit", "1"], [NAMES[c.code], "1"]]);
      assert.deepEqual(lookedUp, box ? ["1234", c.code] : [c.code]);
      assert.ok(!(await cancelledSince(mark)), "no shortcut ran");
      assert.equal(await page.getByRole("dialog", { name: "Ödeme Paneli" }).count(), 0, "no button was pressed");
    });
  }

  test("an assigned letter typed into Müşteri Ara is typed, and Enter picks the customer", async () => {
    await simitBasket();
    await page.keyboard.press("F2");
    const picker = page.getByRole("dialog", { name: "Müşteri Seç" });
    await picker.waitFor();
    await waitUntil(async () => (await focusedName()) === "Müşteri Ara");
    await page.keyboard.type("Bülent", { delay: 7 });
    assert.equal(await page.getByLabel("Müşteri Ara").inputValue(), "Bülent");
    assert.deepEqual(await shownLines(), [["Simit", "1"]], "the basket was not emptied");
    await page.keyboard.press("Enter");
    await picker.waitFor({ state: "detached" });
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.getByTestId("panel-customer").getByText("Bülent Kaya").waitFor();
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
  });
});

describe("the payment panel's TAHSİLATI BİTİR", () => {
  test("a scan of \"AB 12\" on it records nothing; a person's Enter on it then records one sale", async () => {
    await simitBasket();
    const asked = terminal.messages.length;
    const sales = await saleCount(call);
    await page.getByRole("button", { name: "Ödeme Paneli" }).click();
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.waitFor();
    const finish = panel.getByRole("button", { name: "TAHSİLATI BİTİR" });
    await finish.focus();
    const mark = await messageMark(page);
    await scan("AB 12");
    await toastShown(page, mark, "Vidalı Kapak sepete eklendi.");
    await panel.getByTestId("panel-amount").getByText("₺17.25").waitFor();
    assert.equal(await saleCount(call), sales, "no sale from the code's space or Enter");
    assert.equal(terminal.messages.length, asked);
    assert.ok(await panel.isVisible());

    await finish.focus();
    await page.keyboard.press("Enter");
    // The cash sale goes through the terminal too.
    await waitUntil(() => terminal.messages.length === asked + 1);
    terminal.release("APPROVED");
    await waitUntil(async () => (await saleCount(call)) === sales + 1);
    await page.getByText("SEPET BOŞ").waitFor();
    await page.getByTestId("payment-running").or(page.getByTestId("terminal-wait")).first().waitFor({ state: "detached" });
    assert.equal(await saleCount(call), sales + 1, "one sale");
    assert.equal(terminal.messages.length, asked + 1);
  });
});

describe("a code kept while the counter cannot enter it", () => {
  test("whose look-up fails goes back into the field, told; the code kept after it follows at the cashier's Enter", async () => {
    await simitBasket();
    await scan("1234");
    const box = message("Ürün Bulunamadı");
    await box.waitFor();
    await waitUntil(messageHasFocus);
    await scan(KAHVE);
    await scan(KASAR);
    await box.getByText("2 barkod bekliyor; pencere kapanınca eklenecek.").waitFor();
    // The first kept code's look-up is dropped on its way.
    await page.route("**/__ipc", (route) => {
      const body = JSON.parse(route.request().postData() ?? "{}");
      return body.cmd === "search_product" && body.args?.barcode === KAHVE ? route.abort() : route.continue();
    });
    const mark = await messageMark(page);
    await page.keyboard.press("Enter");
    await box.waitFor({ state: "detached" });
    await toastShown(page, mark, /^Barkod aranamadı: .+/);
    await waitUntil(async () => (await fieldState()).value === KAHVE);
    assert.deepEqual(await fieldState(), { value: KAHVE, selected: KAHVE });
    await page.getByTestId("kept-codes").getByText("1 barkod bekliyor; barkod alanında Enter ile eklenecek.").waitFor();
    assert.deepEqual(await shownLines(), [["Simit", "1"]], "the code after it waits");
    await page.unrouteAll({ behavior: "wait" });

    await waitUntil(fieldHasFocus);
    await page.keyboard.press("Enter");
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 3);
    assert.deepEqual(await shownLines(), [["Simit", "1"], ["Filtre Kahve", "1"], ["Kaşar Peyniri", "1"]]);
    assert.equal(await page.getByTestId("kept-codes").count(), 0);
    assert.deepEqual(await fieldState(), { value: "", selected: "" });
  });

  test("typing into Müşteri Ara during a held look-up stays the search's", async () => {
    await simitBasket();
    const held = await holdLookUp(KAHVE);
    await scan(KAHVE);
    await held.asked;
    await page.keyboard.press("F2");
    const picker = page.getByRole("dialog", { name: "Müşteri Seç" });
    await picker.waitFor();
    await waitUntil(async () => (await focusedName()) === "Müşteri Ara");
    await page.keyboard.type("Ay", { delay: 7 });
    assert.equal(await page.getByLabel("Müşteri Ara").inputValue(), "Ay");
    const mark = await messageMark(page);
    await held.release();
    await toastShown(page, mark, "Filtre Kahve sepete eklendi.");
    assert.equal(await page.getByLabel("Müşteri Ara").inputValue(), "Ay");
    await picker.getByTestId("customer-choice").filter({ hasText: "Ayşe Yılmaz" }).waitFor();
    assert.deepEqual(await fieldState(), { value: "", selected: "" }, "nothing typed went into the barcode text");
    assert.deepEqual(lookedUp, [KAHVE]);
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Ödeme Paneli" }).waitFor({ state: "detached" });
  });
});

describe("the customer chooser", () => {
  test("a scan into Müşteri Ara adds its product behind the chooser and empties the search; an unknown one changes nothing", async () => {
    await simitBasket();
    await page.keyboard.press("F2");
    const picker = page.getByRole("dialog", { name: "Müşteri Seç" });
    await picker.waitFor();
    await waitUntil(async () => (await focusedName()) === "Müşteri Ara");
    const mark = await messageMark(page);
    await scan(KASAR);
    await toastShown(page, mark, "Kaşar Peyniri sepete eklendi.");
    await waitUntil(async () => (await page.getByLabel("Müşteri Ara").inputValue()) === "");
    assert.ok(await picker.isVisible(), "the chooser still shows");
    assert.deepEqual(await shownLines(), [["Simit", "1"], ["Kaşar Peyniri", "1"]]);

    await scan("999");
    await waitUntil(() => lookedUp.includes("999"));
    await waitUntil(async () => (await page.getByLabel("Müşteri Ara").inputValue()) === "999");
    assert.equal(await openMessages(page).count(), 0, "no box opens");
    assert.deepEqual(await shownLines(), [["Simit", "1"], ["Kaşar Peyniri", "1"]]);
    assert.deepEqual(lookedUp, [KASAR, "999"]);
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Ödeme Paneli" }).waitFor({ state: "detached" });
  });

  test('"Meh" and Enter picks Mehmet Demir and presses nothing; TAHSİLATI BİTİR then records his account sale', async () => {
    await simitBasket();
    const asked = terminal.messages.length;
    const sales = await saleCount(call);
    await page.keyboard.press("F2");
    const picker = page.getByRole("dialog", { name: "Müşteri Seç" });
    await picker.waitFor();
    await waitUntil(async () => (await focusedName()) === "Müşteri Ara");
    await page.keyboard.type("Meh", { delay: 7 });
    await page.keyboard.press("Enter");
    await picker.waitFor({ state: "detached" });
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.getByTestId("panel-customer").getByText("Mehmet Demir").waitFor();
    assert.equal(await panel.getByRole("button", { name: "CARİ / BORÇ" }).getAttribute("aria-pressed"), "true", "the panel stays on the account");
    assert.equal(await saleCount(call), sales, "the Enter pressed nothing where the focus landed");
    assert.equal(terminal.messages.length, asked);

    await panel.getByRole("button", { name: "TAHSİLATI BİTİR" }).focus();
    await page.keyboard.press("Enter");
    await waitUntil(async () => (await saleCount(call)) === sales + 1);
    const [sale] = await call("get_recent_sales");
    const mehmet = (await call("get_customers")).find((c) => c.name === "Mehmet Demir");
    assert.deepEqual([sale.payment_method, sale.customer_id, sale.total_amount], ["ACCOUNT", mehmet.id, 12.25]);
    assert.equal(mehmet.balance, 12.25, "the debt is booked");
    assert.equal(terminal.messages.length, asked, "the terminal was not asked");
    await page.getByText("SEPET BOŞ").waitFor();
    if ((await openMessages(page).count()) > 0) {
      await waitUntil(messageHasFocus);
      await page.keyboard.press("Escape");
      await openMessages(page).waitFor({ state: "detached" });
    }
  });
});

describe("a scanner on the stock screen", () => {
  const search = () => page.getByPlaceholder("Ürün adı veya barkod ile listeyi filtrele...");
  const row = (name) => page.getByTestId("stock-row").filter({ hasText: name });
  const productNames = async () => (await call("get_products")).filter((p) => p.is_active).map((p) => p.name);

  before(async () => {
    await page.getByRole("button", { name: "Stok & Envanter" }).click();
    await page.getByTestId("stock-screen").waitFor();
    await row("Silinecek Ürün").waitFor();
  });

  test("a scan on Evet, Sil deletes nothing and leaves the question open", async () => {
    const before = await productNames();
    await row("Silinecek Ürün").getByRole("button", { name: "Sil" }).focus();
    await page.keyboard.press("Enter");
    const box = message("Ürünü Sil");
    await box.waitFor();
    await waitUntil(async () => (await focusedName()) === "Evet, Sil");
    await scan(KAHVE);
    assert.equal(await box.count(), 1, "the question stays");
    assert.equal(await focusedName(), "Evet, Sil");
    assert.deepEqual(await productNames(), before);
    await page.keyboard.press("Escape");
    await box.waitFor({ state: "detached" });
    assert.deepEqual(await productNames(), before);
  });

  test("a scan on a row's Sil lands in the search, replacing its text; a second scan deletes nothing either", async () => {
    const before = await productNames();
    await search().fill("Silinecek");
    await row("Silinecek Ürün").getByRole("button", { name: "Sil" }).focus();
    await scan(KASAR);
    await waitUntil(async () => (await search().inputValue()) === KASAR);
    assert.ok(await search().evaluate((el) => el === document.activeElement), "the search took the focus");
    await waitUntil(async () => (await page.getByTestId("stock-row").count()) === 1);
    await row("Kaşar Peyniri").waitFor();
    assert.equal(await openMessages(page).count(), 0);

    await search().fill("");
    await row("Silinecek Ürün").getByRole("button", { name: "Sil" }).focus();
    await scan(SIMIT);
    await scan(KAHVE);
    await waitUntil(async () => (await search().inputValue()) === SIMIT + KAHVE);
    assert.equal(await openMessages(page).count(), 0, "no deletion was asked");
    assert.deepEqual(await productNames(), before);
    await search().fill("");
  });

  test("a person's Enter on Sil, then on Evet, Sil, deletes the product", async () => {
    await row("Silinecek Ürün").getByRole("button", { name: "Sil" }).focus();
    await page.keyboard.press("Enter");
    const box = message("Ürünü Sil");
    await box.waitFor();
    await waitUntil(async () => (await focusedName()) === "Evet, Sil");
    await page.keyboard.press("Enter");
    await waitUntil(async () => !(await productNames()).includes("Silinecek Ürün"));
  });
});
