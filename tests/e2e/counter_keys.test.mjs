// The counter from the scanner and the keyboard alone, in Chromium against a fresh dev host: a
// message about a code closes with Enter or Escape and gives the field back with the code
// selected, so the next scan is neither lost nor appended; scans while the terminal holds the
// payment are kept, counted and entered once it has ended; a payment
// question closed over the payment panel leaves the focus in the panel; and the keyboard leaves
// the barcode field freely, while a scan on any control still goes into it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { counterView, freshCounter as freshCounterOf, recordLookUps, saleCount, SCANNER_PRODUCTS, useCounter } from "./counter.mjs";
import { customerRecord, messageMark, openMessages, toastShown, waitUntil } from "./devhost.mjs";

let page;
let call;
let terminal;
// The barcodes the page looked up, in order.
const lookedUp = [];

useCounter(
  {
    // "Q" stored for one action before the shortcut tab refused letters: no shortcut, a character.
    shortcuts: { cancel_sale: "Q", complete_payment_cash: "F12", complete_payment_card: "F11", open_customer_search: "F2", clear_basket: "F4", focus_barcode: "F1" },
    seed: (call) => call("save_customer", { customer: customerRecord("Ayşe Yılmaz", "11111111110") }),
    products: SCANNER_PRODUCTS,
  },
  (counter) => {
    ({ page, call, terminal } = counter);
    recordLookUps(page, lookedUp);
  },
);

const { cancelledSince, fieldHasFocus, fieldState, message, messageHasFocus, shownLines, scan } = counterView(() => page);

const freshCounter = () => freshCounterOf(page, lookedUp);

describe("a message about a scanned code", () => {
  for (const key of ["Enter", "Escape"]) {
    test(`closes with ${key}; a known code typed at once then enters alone`, async () => {
      await freshCounter();
      await scan("1234");
      await message("Ürün Bulunamadı").getByText("Bu barkoda ait ürün sistemde kayıtlı değil.").waitFor();
      await waitUntil(messageHasFocus);
      await page.keyboard.press(key);
      const mark = await messageMark(page);
      await scan("8690000000011");
      await toastShown(page, mark, "Filtre Kahve sepete eklendi.");
      assert.equal(await openMessages(page).count(), 0, "the message is gone");
      assert.deepEqual(await shownLines(), [["Filtre Kahve", "1"]]);
      assert.deepEqual(lookedUp, ["1234", "8690000000011"], "the second code replaced the first");
      assert.deepEqual(await fieldState(), { value: "", selected: "" });
      assert.ok(await fieldHasFocus());
    });
  }

  test("is not closed by the repeats of the Enter held down as it opens; a press closes it, the code kept and selected", async () => {
    await freshCounter();
    await page.keyboard.type("99999");
    await page.keyboard.down("Enter");
    const shown = message("Ürün Bulunamadı");
    await shown.waitFor();
    await waitUntil(messageHasFocus);
    // Still down: the key repeats, then comes up over the message.
    await page.keyboard.down("Enter");
    await page.keyboard.down("Enter");
    await page.keyboard.up("Enter");
    assert.equal(await shown.count(), 1, "the message still shows");
    assert.ok(await messageHasFocus());
    assert.deepEqual(lookedUp, ["99999"]);

    await page.keyboard.press("Enter");
    await shown.waitFor({ state: "detached" });
    assert.ok(await fieldHasFocus());
    assert.deepEqual(await fieldState(), { value: "99999", selected: "99999" });
    assert.deepEqual(await shownLines(), []);
  });

  test("about an empty scale closes with Escape and keeps the weighed product's code selected", async () => {
    await freshCounter();
    await scan("2000000000015");
    await message("Terazi Hatası").getByText("Terazi üzerinde ürün bulunamadı. Lütfen ürünü teraziye koyun.").waitFor();
    await waitUntil(messageHasFocus);
    await page.keyboard.press("Escape");
    await waitUntil(fieldHasFocus);
    assert.deepEqual(await fieldState(), { value: "2000000000015", selected: "2000000000015" });
    // The next scan replaces it.
    const mark = await messageMark(page);
    await scan("8690000000028");
    await toastShown(page, mark, "Simit sepete eklendi.");
    assert.deepEqual(await shownLines(), [["Simit", "1"]]);
    assert.deepEqual(lookedUp, ["2000000000015", "8690000000028"]);
  });
});

describe("a scan while the terminal holds a card payment", () => {
  const wait = () => page.getByTestId("terminal-wait");
  const kept = () => page.getByTestId("kept-codes");

  // A simit in the basket and a card payment the terminal holds; answers the terminal's count.
  async function holdCardPayment() {
    await freshCounter();
    await scan("8690000000028");
    await page.getByTestId("basket-line").waitFor();
    const asked = terminal.messages.length;
    await page.getByRole("button", { name: /^KART/ }).click();
    await waitUntil(() => terminal.messages.length === asked + 1);
    await wait().waitFor();
    await waitUntil(fieldHasFocus);
    lookedUp.length = 0;
    return asked;
  }

  test("is kept and counted, the field and the basket untouched; both codes of two scans go into the next basket", async () => {
    const asked = await holdCardPayment();
    const sales = await saleCount(call);
    await scan("8690000000035");
    await kept().getByText("1 barkod bekliyor; ödeme bitince eklenecek.").waitFor();
    await scan("8690000000011");
    await kept().getByText("2 barkod bekliyor; ödeme bitince eklenecek.").waitFor();
    assert.deepEqual(await shownLines(), [["Simit", "1"]]);
    assert.deepEqual(await fieldState(), { value: "", selected: "" }, "nothing reached the field");
    assert.deepEqual(lookedUp, [], "nothing is looked up during the payment");

    await terminal.release("APPROVED");
    await wait().waitFor({ state: "detached" });
    await waitUntil(async () => (await saleCount(call)) === sales + 1);
    const [sale] = await call("get_recent_sales");
    const items = await call("get_sale_details", { saleId: sale.id });
    assert.deepEqual(items.map((i) => [i.product_name, i.quantity]), [["Simit", 1]], "the sale is the basket the terminal was sent");
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 2);
    assert.deepEqual(await shownLines(), [["Kaşar Peyniri", "1"], ["Filtre Kahve", "1"]]);
    assert.deepEqual(lookedUp, ["8690000000035", "8690000000011"]);
    assert.equal(await kept().count(), 0);
    assert.equal(terminal.messages.length, asked + 1);
  });

  test("kept through the refusal's question, not pressing İptal; a person's İptal ends the payment and the codes enter the basket kept", async () => {
    await holdCardPayment();
    const sales = await saleCount(call);
    await scan("8690000000035");
    await kept().getByText("1 barkod bekliyor; ödeme bitince eklenecek.").waitFor();
    terminal.release("DECLINED");
    const question = page.getByRole("alertdialog", { name: "Ödeme Onaylanmadı" });
    await question.waitFor();
    await waitUntil(() => question.evaluate((q) => q.contains(document.activeElement)));
    await scan("8690000000011");
    await question.getByText("2 barkod bekliyor; pencere kapanınca eklenecek.").waitFor();
    assert.equal(await question.count(), 1, "the scan's Enter pressed nothing");
    assert.deepEqual(lookedUp, []);
    await page.keyboard.press("Enter");
    await question.waitFor({ state: "detached" });
    await page.getByTestId("payment-running").or(wait()).first().waitFor({ state: "detached" });
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 3);
    assert.equal(await saleCount(call), sales, "İptal records nothing");
    assert.deepEqual(await shownLines(), [["Simit", "1"], ["Kaşar Peyniri", "1"], ["Filtre Kahve", "1"]]);
    await waitUntil(fieldHasFocus);
    assert.deepEqual(await fieldState(), { value: "", selected: "" });
    assert.deepEqual(lookedUp, ["8690000000035", "8690000000011"]);
  });
});

describe("a payment question closed over the payment panel", () => {
  test("Ödeme Alınmadı leaves the focus inside the panel, never on TAHSİLATI BİTİR", async () => {
    await freshCounter();
    await scan("8690000000028");
    await page.getByTestId("basket-line").waitFor();
    const asked = terminal.messages.length;
    const sales = await saleCount(call);
    await page.getByRole("button", { name: "Ödeme Paneli" }).click();
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.waitFor();
    await panel.getByRole("button", { name: "KREDİ KARTI" }).click();
    await panel.getByRole("button", { name: "TAHSİLATI BİTİR" }).click();
    await waitUntil(() => terminal.messages.length === asked + 1);
    // The terminal took the request and closed without a word: it may have charged.
    terminal.release("");
    const question = page.getByRole("alertdialog", { name: "Ödeme Sonucu Bilinmiyor" });
    await question.waitFor();
    await waitUntil(() => question.evaluate((q) => q.contains(document.activeElement)));
    // No button starts with the focus: Tab reaches the first, Ödeme Alınmadı.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Ödeme Alınmadı");
    await page.keyboard.press("Enter");
    await question.waitFor({ state: "detached" });
    await waitUntil(() => panel.evaluate((p) => p.contains(document.activeElement)));
    assert.notEqual(await page.evaluate(() => document.activeElement?.textContent?.trim()), "TAHSİLATI BİTİR");
    assert.equal(await saleCount(call), sales);
    assert.equal(await call("get_open_payment"), null);

    // The keys are the panel's: Escape closes it, and the scanner's field has the focus again.
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    await waitUntil(fieldHasFocus);
  });
});

describe("the keyboard on the counter's controls", () => {
  // The focused control's name: its label, else its text.
  const focusedName = () => page.evaluate(() => {
    const a = document.activeElement;
    return a?.getAttribute("aria-label") ?? a?.textContent?.trim() ?? "";
  });
  const onLastLine = () => page.evaluate(() => {
    const lines = document.querySelectorAll('[data-testid="basket-line"]');
    return lines.length > 0 && lines[lines.length - 1].contains(document.activeElement);
  });
  const inSidebar = () => page.evaluate(() => document.activeElement?.closest("aside") !== null);
  // Lets the page run what the last key left pending: a focus pulled back would be back by then.
  const settled = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

  // A coffee and a simit, the field focused.
  async function twoLines() {
    await freshCounter();
    const mark = await messageMark(page);
    await scan("8690000000011");
    await toastShown(page, mark, "Filtre Kahve sepete eklendi.");
    await scan("8690000000028");
    await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 2);
    await waitUntil(fieldHasFocus);
    lookedUp.length = 0;
  }

  // Shift+Tab from the field: the payment buttons, then the last line's SİL; each keeps the focus.
  async function shiftTabToLastDelete() {
    for (const name of [/^Ödeme Paneli$/, /^KART/, /^NAKİT/, /^SİL$/]) {
      await page.keyboard.press("Shift+Tab");
      await settled();
      assert.match(await focusedName(), name);
    }
    assert.ok(await onLastLine(), "the SİL of the last line");
  }

  for (const key of ["Space", "Enter"]) {
    test(`${key} on the last line's SİL, reached by Shift+Tab from the field, removes that line`, async () => {
      await twoLines();
      await shiftTabToLastDelete();
      await page.keyboard.press(key);
      await waitUntil(async () => (await page.getByTestId("basket-line").count()) === 1);
      assert.deepEqual(await shownLines(), [["Filtre Kahve", "1"]]);
      // The focused control is gone: the focus is back in the field.
      await waitUntil(fieldHasFocus);
    });
  }

  test("a scan on SİL goes into the field: the product is added and no line removed", async () => {
    await twoLines();
    await shiftTabToLastDelete();
    const mark = await messageMark(page);
    await scan("8690000000035");
    await toastShown(page, mark, "Kaşar Peyniri sepete eklendi.");
    assert.deepEqual(await shownLines(), [["Filtre Kahve", "1"], ["Simit", "1"], ["Kaşar Peyniri", "1"]]);
    assert.ok(await fieldHasFocus());
    assert.deepEqual(await fieldState(), { value: "", selected: "" });
    assert.deepEqual(lookedUp, ["8690000000035"]);
  });

  test("Tab past the page's last control goes on into the sidebar, where a scan adds and the screen stays", async () => {
    await twoLines();
    const names = [];
    for (let i = 0; i < 80 && !(await inSidebar()); i++) {
      await page.keyboard.press("Tab");
      names.push(await focusedName());
    }
    assert.ok(await inSidebar(), "Tab reached the sidebar");
    const last = names.lastIndexOf("Müşteriler");
    assert.ok(last >= 0 && names.slice(last + 1).every((n) => n === "" || !n.startsWith("Barkod")), "past the last control, on from the first");
    await settled();
    assert.ok(await inSidebar(), "the focus is left where Tab put it");
    assert.ok(!(await fieldHasFocus()));

    const mark = await messageMark(page);
    await scan("8690000000035");
    await toastShown(page, mark, "Kaşar Peyniri sepete eklendi.");
    assert.ok(await page.getByTestId("pos-screen").isVisible(), "the sidebar's button was not pressed");
    assert.equal(await page.getByTestId("basket-line").count(), 3);
    assert.ok(await fieldHasFocus());
  });

  test("Escape on a control reached by Tab gives the field the focus", async () => {
    await twoLines();
    await page.keyboard.press("Shift+Tab");
    await settled();
    assert.equal(await focusedName(), "Ödeme Paneli");
    await page.keyboard.press("Escape");
    await waitUntil(fieldHasFocus);
  });

  test("a scan in Müşteri Seç picks nobody and lands in the barcode text", async () => {
    await twoLines();
    await page.keyboard.press("F2");
    const picker = page.getByRole("dialog", { name: "Müşteri Seç" });
    await picker.waitFor();
    // From the search field to the first customer.
    await waitUntil(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label") === "Müşteri Ara"));
    await page.keyboard.press("Tab");
    const choice = picker.getByTestId("customer-choice").first();
    await waitUntil(() => choice.evaluate((c) => c === document.activeElement));
    await page.keyboard.type("8690000000035", { delay: 7 });
    await waitUntil(async () => (await fieldState()).value === "8690000000035");
    assert.ok(await choice.evaluate((c) => c === document.activeElement), "the focus stays on the customer");
    const mark = await messageMark(page);
    await page.keyboard.press("Enter");
    await toastShown(page, mark, "Kaşar Peyniri sepete eklendi.");
    assert.ok(await picker.isVisible(), "the chooser still shows");
    assert.equal(storedCustomer(await page.evaluate(() => localStorage.getItem("pos-storage"))), null, "nobody was picked");
    assert.equal(await page.getByTestId("basket-line").count(), 3);
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.getByTestId("panel-customer").getByText("Seçilmedi").waitFor();
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    await waitUntil(fieldHasFocus);
  });

  test("a stored letter typed on a control and in the field is a character of a code: looked up as typed, nothing cancelled", async () => {
    for (const where of ["Ödeme Paneli", "Barkod"]) {
      await twoLines();
      if (where !== "Barkod") {
        await page.keyboard.press("Shift+Tab");
        await settled();
        assert.equal(await focusedName(), where);
      }
      // Lower case, as a label's own letter: the stored "Q" is matched in either case.
      const mark = await messageMark(page);
      await scan("q7");
      await message("Ürün Bulunamadı").waitFor();
      assert.deepEqual(lookedUp, ["q7"], where);
      assert.deepEqual(await shownLines(), [["Filtre Kahve", "1"], ["Simit", "1"]], where);
      assert.ok(!(await cancelledSince(mark)), where);
      await waitUntil(messageHasFocus);
      await page.keyboard.press("Escape");
      await waitUntil(fieldHasFocus);
      assert.deepEqual(await fieldState(), { value: "q7", selected: "q7" }, where);
    }
  });
});

// The customer stored with the basket.
function storedCustomer(stored) {
  return JSON.parse(stored).state.selectedCustomerId;
}
