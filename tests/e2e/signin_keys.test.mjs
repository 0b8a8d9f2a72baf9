// The first run and the sign-in from the keyboard alone, in Chromium against a fresh dev host:
// each wizard slide goes on with Enter, the set-up form and the sign-in screen open in their first
// field, Tab walks the sign-in form before it reaches "Şifremi Unuttum", the reset form gives
// the focus back to the sign-in form when it is left, and a refused sign-in leaves the password
// selected for the next one typed.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, messageClosed, openMessages, startDevhost, waitUntil } from "./devhost.mjs";

let host;
let browser;
let page;
let home;
let recoveryKey;

const ADMIN = "patron";
const PASSWORD = "gizli-1234";
const NEW_PASSWORD = "yeni-5678";

before(async () => {
  // The wizard writes its key file into this account's Documents folder.
  home = mkdtempSync(join(tmpdir(), "tarnik-e2e-home-"));
  host = await startDevhost([], { home });
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1366, height: 768 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (home) rmSync(home, { recursive: true, force: true });
});

// What the focused control is: a field by its id, a button by its text or its label.
const focused = () =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "<body>";
    if (el.tagName === "INPUT") return "#" + el.id;
    return el.textContent.trim() || el.getAttribute("aria-label") || el.tagName;
  });

async function focusIs(expected) {
  await waitUntil(async () => (await focused()) === expected).catch(async () => {
    assert.fail(`the focus is on ${await focused()}, not on ${expected}`);
  });
}

// Presses Tab until the focused control is `expected`; fails when it never is.
async function tabTo(expected) {
  for (let i = 0; i < 12; i++) {
    if ((await focused()) === expected) return;
    await page.keyboard.press("Tab");
  }
  assert.fail(`Tab never reached ${expected}`);
}

// Empties the focused field and types `text`, as a person replacing its content would.
async function retype(text) {
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(text);
}

describe("from the first start to the main layout with the keys", () => {
  test("the wizard goes from its first slide to the set-up form with Enter, and is finished with typing", async () => {
    await page.goto(host.pageUrl);
    await page.getByText("Tarnik'ye Hoş Geldiniz").waitFor({ timeout: 30_000 });
    await focusIs("Devam Et");
    await page.keyboard.press("Enter");
    await page.getByText("Hız ve Verimlilik").waitFor();
    await focusIs("Devam Et");
    await page.keyboard.press("Enter");
    await page.getByText("Güvenlik Her Şeydir").waitFor();
    await focusIs("Kuruluma Başla");
    await page.keyboard.press("Enter");
    await page.getByText("Güvenlik Yapılandırması").waitFor();
    await focusIs("#setup-admin-name");

    recoveryKey = (await page.getByTestId("recovery-key").textContent()).trim();
    await retype(ADMIN);
    await page.keyboard.press("Tab");
    await focusIs("#setup-admin-password");
    await page.keyboard.type(PASSWORD);
    await tabTo("Sistemi Başlat");
    await page.keyboard.press("Enter");
    await page.getByText("Tekrar Hoş Geldiniz").waitFor();
  });

  test("the sign-in screen opens in Kullanıcı Adı; Tab reaches Şifremi Unuttum after the submit button", async () => {
    await focusIs("#login-username");
    const order = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      order.push(await focused());
    }
    assert.deepEqual(order, ["#login-password", "#remember", "SİSTEME GİRİŞ YAP", "Şifremi Unuttum"]);

    // Still drawn at the right end of the password's label row.
    const link = await page.getByRole("button", { name: "Şifremi Unuttum" }).boundingBox();
    const label = await page.getByText("Şifre", { exact: true }).boundingBox();
    const field = await page.getByLabel("Şifre", { exact: true }).boundingBox();
    assert.ok(Math.abs(link.y + link.height / 2 - (label.y + label.height / 2)) <= 2, "in the label's row");
    assert.ok(Math.abs(link.x + link.width - (field.x + field.width)) <= 1, "at the field's right edge");
    assert.ok(link.y + link.height <= field.y, "above the field");
  });

  test("the reset form opens in its code and gives the focus back to the sign-in form", async () => {
    // From the Tab walk above the focus is on Şifremi Unuttum.
    await page.keyboard.press("Enter");
    await page.getByText("Şifre Sıfırlama").waitFor();
    await focusIs("#reset-token");
    await tabTo("İPTAL VE GİRİŞE DÖN");
    await page.keyboard.press("Enter");
    await page.getByText("Tekrar Hoş Geldiniz").waitFor();
    await focusIs("#login-username");

    // With the name typed, the way back after a reset ends in the password.
    await page.keyboard.type(ADMIN);
    await tabTo("Şifremi Unuttum");
    await page.keyboard.press("Enter");
    await focusIs("#reset-token");
    await page.keyboard.type(recoveryKey);
    await page.keyboard.press("Tab");
    await focusIs("#reset-password");
    await page.keyboard.type(NEW_PASSWORD);
    await page.keyboard.press("Enter");
    const message = openMessages(page).filter({ hasText: "Şifreniz başarıyla sıfırlandı." });
    await message.waitFor();
    await focusIs("Tamam");
    await page.keyboard.press("Enter");
    await messageClosed(page);
    await focusIs("#login-password");
    assert.equal(await page.getByLabel("Kullanıcı Adı").inputValue(), ADMIN);
  });

  test("a new sign-in screen is typed whole: user name, Tab, password, Enter", async () => {
    await page.reload();
    await page.getByText("Tekrar Hoş Geldiniz").waitFor({ timeout: 30_000 });
    await focusIs("#login-username");
    await page.keyboard.type(ADMIN);
    await page.keyboard.press("Tab");
    await page.keyboard.type(NEW_PASSWORD);
    await page.keyboard.press("Enter");
    await page.getByRole("banner").getByRole("heading", { level: 1, name: "Genel Bakış" }).waitFor();
    assert.equal(await page.getByText("Şifre Sıfırlama").count(), 0);
  });

  test("a wrong password is selected once Giriş Başarısız is closed, so the next one typed replaces it", async () => {
    // Signed out, as the layout's sign-out leaves the store.
    await page.evaluate(() =>
      localStorage.setItem("auth-storage", JSON.stringify({ state: { user: null, branch: null, isAuthenticated: false, isLoading: false, error: null }, version: 0 })),
    );
    await page.reload();
    await page.getByText("Tekrar Hoş Geldiniz").waitFor({ timeout: 30_000 });
    await focusIs("#login-username");
    await page.keyboard.type(ADMIN);
    await page.keyboard.press("Tab");
    // Each wrong password is typed as it comes: the second over the first, left selected.
    for (const [wrong, close] of [
      ["yanlis-0000", "Enter"],
      ["hatali-1111", "Escape"],
    ]) {
      await page.keyboard.type(wrong);
      await page.keyboard.press("Enter");
      await openMessages(page).filter({ hasText: "Giriş Başarısız" }).waitFor();
      await focusIs("Tamam");
      await page.keyboard.press(close);
      await messageClosed(page);
      await focusIs("#login-password");
      const field = page.getByLabel("Şifre", { exact: true });
      assert.equal(await field.inputValue(), wrong);
      assert.deepEqual(await field.evaluate((el) => [el.selectionStart, el.selectionEnd]), [0, wrong.length], `closed with ${close}: the password selected`);
    }
    await page.keyboard.type(NEW_PASSWORD);
    await page.keyboard.press("Enter");
    await page.getByRole("banner").getByRole("heading", { level: 1, name: "Genel Bakış" }).waitFor();
    assert.equal(await page.getByLabel("Kullanıcı Adı").count(), 0);
  });
});
