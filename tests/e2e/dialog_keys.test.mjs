// The screens' dialogs from the keyboard alone, in Chromium against a fresh dev host: the focus
// goes in on opening and stays in under Tab and Shift+Tab, Escape closes the dialog on top and
// nothing else, the focus goes back to what opened it, and a payment question over the counter's
// payment panel keeps the keys to itself.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { productOf, saleCount, scan, SIMIT, toCounter, useCounter } from "./counter.mjs";
import { customerRecord, waitUntil } from "./devhost.mjs";

let page;
let call;
let terminal;

useCounter(
  {
    // The label printer is the loopback printer too.
    settings: ({ printer }) => ({ label_printer_mode: "ETHERNET", label_printer_port: `127.0.0.2:${printer.port}` }),
    products: [productOf(SIMIT)],
    seed: (call) => call("save_customer", { customer: customerRecord("Ayşe Yılmaz") }),
  },
  (counter) => {
    ({ page, call, terminal } = counter);
  },
);

const holdsFocus = (locator) => locator.evaluate((el) => el === document.activeElement);
const focusInside = (locator) => locator.evaluate((el) => el.contains(document.activeElement));
const focusedText = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");

// Presses Tab until the focused control reads `text`; fails when it never does.
async function tabTo(text) {
  for (let i = 0; i < 30; i++) {
    if ((await focusedText()) === text) return;
    await page.keyboard.press("Tab");
  }
  assert.fail(`Tab never reached ${text}`);
}

// Opens the form from its button with Enter and walks it with the keys; answers the closed state.
async function walkForm(opener, name) {
  await opener.focus();
  await page.keyboard.press("Enter");
  const dialog = page.getByRole("dialog", { name });
  await dialog.waitFor();
  assert.equal(await dialog.getAttribute("aria-modal"), "true");
  assert.ok(await focusInside(dialog), "the focus is inside on opening");
  assert.ok(await dialog.evaluate(() => ["INPUT", "SELECT", "TEXTAREA"].includes(document.activeElement.tagName)), "on its first field");
  for (const [presses, key] of [
    [25, "Tab"],
    [10, "Shift+Tab"],
  ]) {
    for (let i = 1; i <= presses; i++) {
      await page.keyboard.press(key);
      assert.ok(await focusInside(dialog), `still inside after ${key} ${i}`);
    }
  }
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await waitUntil(() => holdsFocus(opener));
}

describe("a form dialog of a screen", () => {
  for (const [module, screen, button, title] of [
    ["Stok & Envanter", "stock-screen", "Yeni Ürün", "Yeni Ürün Ekle"],
    ["Müşteri (CRM)", "crm-screen", "Yeni Müşteri Ekle", "Yeni Müşteri Kaydı"],
  ]) {
    test(`${title}: focus in on opening, Tab and Shift+Tab stay in, Escape gives it back to ${button}`, async () => {
      await page.getByRole("button", { name: module }).click();
      await page.getByTestId(screen).waitFor();
      await walkForm(page.getByRole("button", { name: button, exact: true }), title);
    });
  }
});

describe("the counter's dialogs", () => {
  const panel = () => page.getByRole("dialog", { name: "Ödeme Paneli" });
  const picker = () => page.getByRole("dialog", { name: "Müşteri Seç" });

  // The customer key opens the payment panel on a sale on account with the chooser over it, as
  // the panel's CARİ / BORÇ does; the counter's buttons never keep the focus from the scanner.
  async function openChooserOverPanel() {
    await toCounter(page);
    if ((await page.getByTestId("basket-line").count()) === 0) {
      await scan(page, "8690000000028");
      await page.getByTestId("basket-line").waitFor();
    }
    await waitUntil(() => holdsFocus(page.getByLabel("Barkod")));
    await page.keyboard.press("F2");
    await picker().waitFor();
    await panel().waitFor();
    assert.ok(await holdsFocus(picker().getByLabel("Müşteri Ara")), "the chooser starts on its search field");
  }

  test("Escape in the customer chooser over the payment panel closes the chooser alone", async () => {
    await openChooserOverPanel();
    await page.keyboard.press("Escape");
    await picker().waitFor({ state: "detached" });
    assert.ok(await panel().isVisible(), "one press closes one dialog");
    await waitUntil(() => focusInside(panel()));
    assert.notEqual(await focusedText(), "TAHSİLATI BİTİR", "the panel never holds the focus on the button that ends the sale");
    await page.keyboard.press("Escape");
    await panel().waitFor({ state: "detached" });
    // Back at the counter the scanner's field has the focus.
    await waitUntil(() => holdsFocus(page.getByLabel("Barkod")));
  });

  test("while the terminal holds the payment the panel ignores Escape; its question then takes Enter", async () => {
    const asked = terminal.messages.length;
    const sales = await saleCount(call);
    await openChooserOverPanel();
    await page.keyboard.press("Escape");
    await picker().waitFor({ state: "detached" });
    await tabTo("KREDİ KARTI");
    await page.keyboard.press("Enter");
    await tabTo("TAHSİLATI BİTİR");
    await page.keyboard.press("Enter");
    await waitUntil(() => terminal.messages.length === asked + 1);
    await panel().getByTestId("terminal-wait").waitFor();

    // Not closable while the payment runs: Escape leaves the panel as it is.
    await page.keyboard.press("Escape");
    assert.ok(await panel().getByTestId("terminal-wait").isVisible());
    assert.equal(await panel().getByRole("button", { name: "Kapat" }).isDisabled(), true);

    terminal.release("DECLINED");
    const question = page.getByRole("alertdialog");
    await question.waitFor();
    await waitUntil(() => focusInside(question));
    const answer = await focusedText();
    assert.equal(answer, "İptal", "the refusal's question starts on İptal");
    await page.keyboard.press("Enter");
    await question.waitFor({ state: "detached" });
    assert.equal(await saleCount(call), sales, "İptal records nothing");
    assert.equal(terminal.messages.length, asked + 1, "the Enter did not start a second payment from the panel");
    assert.ok(await panel().isVisible(), "the panel stays for another try");

    // The payment closed, the keys are the panel's again.
    await page.getByTestId("payment-running").or(panel().getByTestId("terminal-wait")).first().waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await panel().waitFor({ state: "detached" });
  });
});
