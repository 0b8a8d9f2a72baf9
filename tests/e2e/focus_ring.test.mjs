// The ring that shows which button Enter presses, in Chromium against a dev host, in the light
// and the dark theme: a 2 px solid outline in the accent colour, 2 px off the control, on the
// payment question's buttons, on a message box's "Tamam" (which keeps its own shadow) and on a
// check box, each reached from the keyboard; and the same ring just inside the edge of a list
// that has the focus after a deletion.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { productOf, scan, SIMIT, toCounter, useCounter } from "./counter.mjs";
import { customerRecord, messageClosed, openMessages, waitUntil } from "./devhost.mjs";

let page;
let terminal;

useCounter(
  {
    products: [productOf(SIMIT)],
    // One customer to delete in each theme.
    seed: async (call) => {
      for (const theme of ["light", "dark"]) await call("save_customer", { customer: customerRecord(`Silinecek (${theme})`) });
    },
  },
  (counter) => {
    ({ page, terminal } = counter);
  },
);

const focusedText = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
const focusInside = (locator) => locator.evaluate((el) => el.contains(document.activeElement));

// The focused control's outline once its transition (some buttons animate every property) has
// run out: polled until it is the ring, else the last one read is answered.
async function focusRing(colour, offset = "2px") {
  const read = () =>
    page.evaluate(() => {
      const s = getComputedStyle(document.activeElement);
      return { style: s.outlineStyle, width: s.outlineWidth, offset: s.outlineOffset, colour: s.outlineColor };
    });
  const ring = { style: "solid", width: "2px", offset, colour };
  let last;
  await waitUntil(async () => {
    last = await read();
    return JSON.stringify(last) === JSON.stringify(ring);
  }).catch(() => undefined);
  return last;
}

// Waits for the message box with `text` holding the focus, and closes it with Enter.
async function enterOnMessage(text) {
  const shown = openMessages(page).filter({ hasText: text });
  await shown.waitFor();
  await waitUntil(() => focusInside(shown));
  await page.keyboard.press("Enter");
  await shown.waitFor({ state: "detached" });
}

// The theme as the appearance settings store it, taken up at the next load.
async function loadWithTheme(theme, accentColor) {
  await page.evaluate((state) => localStorage.setItem("tarnik-theme-storage", JSON.stringify({ state, version: 0 })), { theme, accentColor });
  await page.reload();
}

for (const [theme, accent, rgb] of [
  ["light", "#3b82f6", "rgb(59, 130, 246)"],
  ["dark", "#10b981", "rgb(16, 185, 129)"],
]) {
  describe(`the focus ring in the ${theme} theme`, () => {
    test("on the buttons of the payment question", async () => {
      await loadWithTheme(theme, accent);
      await toCounter(page);
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), theme === "dark");
      await waitUntil(() => page.getByLabel("Barkod").evaluate((el) => el === document.activeElement));
      await scan(page, "8690000000028");
      await page.getByTestId("basket-line").waitFor();
      const asked = terminal.messages.length;
      await page.keyboard.press("F11");
      await waitUntil(() => terminal.messages.length === asked + 1);
      await terminal.release("DECLINED");

      const question = page.getByRole("alertdialog", { name: "Ödeme Onaylanmadı" });
      await question.waitFor();
      await waitUntil(() => focusInside(question));
      assert.equal(await focusedText(), "İptal");
      assert.deepEqual(await focusRing(rgb), { style: "solid", width: "2px", offset: "2px", colour: rgb });
      await page.keyboard.press("Tab");
      assert.equal(await focusedText(), "Evet, Devam Et");
      assert.deepEqual(await focusRing(rgb), { style: "solid", width: "2px", offset: "2px", colour: rgb });

      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Enter");
      await question.waitFor({ state: "detached" });
      await page.getByTestId("payment-running").waitFor({ state: "detached" });
    });

    test("on a message box's Tamam and on the check box of the sign-in screen", async () => {
      // Signed out, as the layout's sign-out leaves the store.
      await page.evaluate(() =>
        localStorage.setItem("auth-storage", JSON.stringify({ state: { user: null, branch: null, isAuthenticated: false, isLoading: false, error: null }, version: 0 })),
      );
      await loadWithTheme(theme, accent);
      await page.getByText("Tekrar Hoş Geldiniz").waitFor({ timeout: 30_000 });
      await waitUntil(() => page.getByLabel("Kullanıcı Adı").evaluate((el) => el === document.activeElement));
      await page.keyboard.type("admin");
      await page.keyboard.press("Tab");
      await page.keyboard.type("yanlis");
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => document.activeElement.id), "remember");
      assert.deepEqual(await focusRing(rgb), { style: "solid", width: "2px", offset: "2px", colour: rgb });

      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Enter");
      const message = openMessages(page).filter({ hasText: "Giriş Başarısız" });
      await message.waitFor();
      await waitUntil(() => focusInside(message));
      assert.equal(await focusedText(), "Tamam");
      assert.deepEqual(await focusRing(rgb), { style: "solid", width: "2px", offset: "2px", colour: rgb });
      // The ring comes on top of the button's own shadow, which stays.
      assert.notEqual(await page.evaluate(() => getComputedStyle(document.activeElement).boxShadow), "none");

      await page.keyboard.press("Enter");
      await messageClosed(page);
      await waitUntil(() => page.getByLabel("Şifre", { exact: true }).evaluate((el) => el === document.activeElement));
      await page.keyboard.press("Control+A");
      await page.keyboard.type("plover58");
      await page.keyboard.press("Enter");
      await page.getByRole("banner").getByRole("heading", { level: 1 }).waitFor({ timeout: 30_000 });
    });

    test("on the list that has the focus after a deletion, just inside its edge", async () => {
      await loadWithTheme(theme, accent);
      await page.getByRole("button", { name: "Müşteri (CRM)" }).click({ timeout: 30_000 });
      const list = page.getByRole("table", { name: "Müşteriler" });
      const row = page.getByTestId("customer-row").filter({ hasText: `Silinecek (${theme})` });
      await row.getByRole("button", { name: "Sil", exact: true }).focus();
      await page.keyboard.press("Enter");
      await enterOnMessage("isimli müşteriyi ve tüm cari geçmişini silmek istediğinize emin misiniz?");
      await enterOnMessage("Müşteri kaydı silindi.");
      await row.waitFor({ state: "detached" });
      await waitUntil(() => list.evaluate((el) => el === document.activeElement));
      assert.deepEqual(await focusRing(rgb, "-2px"), { style: "solid", width: "2px", offset: "-2px", colour: rgb });
    });
  });
}
