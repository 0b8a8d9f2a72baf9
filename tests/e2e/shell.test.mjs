// The shell in Chromium against a real dev host with a fresh data folder: the splash, the
// first-run wizard with its key file, sign-in, sign-out, the password reset, and the theme
// kept across a reload.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { alertOf, commandCaller, launchBrowser, messageClosed, openMessages, startDevhost, waitUntil, walkToSecurityStep } from "./devhost.mjs";

let host;
let browser;
let page;
let home;

const KEY_FILE = "Tarnik_Kurtarma_Anahtari.txt";
const ADMIN = "patron";
const PASSWORD = "gizli-1234";
const NEW_PASSWORD = "yeni-5678";
let recoveryKey;

before(async () => {
  // A fresh account of its own, with no Documents folder yet: the key file makes it.
  home = mkdtempSync(join(tmpdir(), "tarnik-e2e-home-"));
  host = await startDevhost([], { home });
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (home) rmSync(home, { recursive: true, force: true });
});

const heading = () => page.getByRole("banner").getByRole("heading", { level: 1 });
const dialogTitle = () => page.locator(".swal2-title");

async function signIn(username, password) {
  await page.getByLabel("Kullanıcı Adı").fill(username);
  await page.getByLabel("Şifre", { exact: true }).fill(password);
  await page.getByRole("button", { name: "SİSTEME GİRİŞ YAP" }).click();
}

async function closeDialog() {
  await openMessages(page).locator(".swal2-confirm").click();
  await messageClosed(page);
}

describe("a fresh installation", () => {
  test("the splash stands for 3000 ms even when start-up is quicker", async () => {
    // A browser of its own: the fake clock belongs to the whole context.
    const timed = await launchBrowser();
    try {
      const p = await timed.context.newPage();
      await p.clock.install({ time: new Date("2026-12-15T09:00:00") });
      await p.clock.pauseAt(new Date("2026-12-15T09:00:01"));
      await p.goto(host.pageUrl);
      const splash = p.getByTestId("splash");
      await splash.waitFor();
      assert.equal(await p.getByText("Sistem Hazırlanıyor").count(), 1);
      // The page's language is Turkish, so the style's capitals keep the dotted İ.
      assert.match(await splash.innerText(), /SİSTEM HAZIRLANIYOR/);
      assert.equal(await p.getByAltText("Tarnik Logo").count(), 1);
      // The start-up's commands answer meanwhile; only the page's timers stand still. The splash
      // says when the start-up is done. (Polled from here: the page's own polling would wait on
      // its stopped timers.)
      await waitUntil(async () => (await splash.getAttribute("aria-busy")) === "false", { everyMs: 100 });
      await p.clock.runFor(2990);
      assert.equal(await splash.count(), 1, "the splash is gone before 3000 ms");
      await p.clock.runFor(20);
      await p.getByText("Tarnik'ye Hoş Geldiniz").waitFor();
      assert.equal(await splash.count(), 0);
    } finally {
      await timed.close();
    }
  });

  test("the wizard saves the administrator and writes the key file into a Documents folder it makes", async () => {
    await walkToSecurityStep(page, host);

    recoveryKey = (await page.getByTestId("recovery-key").textContent()).trim();
    assert.match(recoveryKey, /^[A-HJ-NP-Z2-9]{4}(-[A-HJ-NP-Z2-9]{4}){3}$/);

    assert.equal(await page.getByText("Admin Şifresi").innerText(), "ADMİN ŞİFRESİ");

    // A blank name would leave nobody able to sign in: refused before anything is sent.
    await page.getByLabel("Admin Kullanıcı Adı").fill("  ");
    await page.getByLabel("Admin Şifresi").fill(PASSWORD);
    const refused = await alertOf(page, () => page.getByRole("button", { name: "Sistemi Başlat" }).click());
    assert.deepEqual(refused, { kind: "alert", text: "Lütfen bir yönetici kullanıcı adı belirleyin." });
    assert.equal((await commandCaller(host)("get_users")).find((u) => u.id === "admin").username, "admin");
    assert.equal(existsSync(join(home, "Documents")), false);

    await page.getByLabel("Admin Kullanıcı Adı").fill(ADMIN);
    await page.getByRole("button", { name: "Dosyaya Kaydet" }).click();
    await page.getByText("Anahtar şuraya kaydedildi: " + KEY_FILE).waitFor();

    const written = readFileSync(join(home, "Documents", KEY_FILE), "utf8");
    assert.equal(written, `Tarnik Şifre Sıfırlama Anahtarınız:\n\n${recoveryKey}\n\nBu anahtarı güvenli bir yerde saklayın.`);

    await page.getByRole("button", { name: "Sistemi Başlat" }).click();
    await page.getByText("Tekrar Hoş Geldiniz").waitFor();
  });

  test("a wrong password is refused and the fields stay", async () => {
    await signIn(ADMIN, "yanlis");
    await dialogTitle().filter({ hasText: "Giriş Başarısız" }).waitFor();
    assert.equal(
      await page.locator(".swal2-html-container").textContent(),
      "Kullanıcı adı veya şifre hatalı. Lütfen tekrar deneyin.",
    );
    await closeDialog();
    assert.equal(await page.getByLabel("Kullanıcı Adı").inputValue(), ADMIN);
  });

  // Pins the fault where the cancel button was reused as the sign-in submit and signed the user in.
  test("cancelling the reset form returns to the sign-in form without signing in", async () => {
    await page.getByLabel("Kullanıcı Adı").fill(ADMIN);
    await page.getByLabel("Şifre", { exact: true }).fill(PASSWORD);
    await page.getByRole("button", { name: "Şifremi Unuttum" }).click();
    await page.getByLabel("Kurtarma Kodu (Token)").fill("ABCD-EFGH");
    const stored = () => page.evaluate(() => localStorage.getItem("auth-storage"));
    const before = await stored();
    await page.getByRole("button", { name: "İPTAL VE GİRİŞE DÖN" }).click();
    await page.getByText("Tekrar Hoş Geldiniz").waitFor();
    // A submission would have written the pending sign-in into the store during the click.
    assert.equal(await stored(), before);
    assert.equal(await page.locator(".swal2-container").count(), 0);
    assert.equal(await page.getByLabel("Kullanıcı Adı").inputValue(), ADMIN);
    assert.equal(await page.getByLabel("Şifre", { exact: true }).inputValue(), PASSWORD);
    await page.getByRole("button", { name: "Şifremi Unuttum" }).click();
    assert.equal(await page.getByLabel("Kurtarma Kodu (Token)").inputValue(), "ABCD-EFGH");
    await page.getByRole("button", { name: "İPTAL VE GİRİŞE DÖN" }).click();
    await page.getByText("Tekrar Hoş Geldiniz").waitFor();
  });

  test("the new administrator signs in to the main layout, and a reload keeps the session", async () => {
    await signIn(ADMIN, PASSWORD);
    await heading().filter({ hasText: "Genel Bakış" }).waitFor();
    const entries = await page.locator("aside nav button").evaluateAll((bs) => bs.map((b) => b.getAttribute("aria-label")));
    assert.deepEqual(entries, [
      "Genel Bakış",
      "Hızlı Satış (POS)",
      "Stok & Envanter",
      "Servis & İş Emirleri",
      "Müşteri (CRM)",
      "Pazaryeri Entegrasyonu",
      "AI & Analiz",
      "Fişler & Raporlar",
      "Organizasyon",
      "Ayarlar",
    ]);
    await page.getByRole("button", { name: "Stok & Envanter" }).click();
    await heading().filter({ hasText: "Stok & Envanter" }).waitFor();

    await page.reload();
    await heading().filter({ hasText: "Genel Bakış" }).waitFor({ timeout: 30_000 });
  });

  test("sign-out asks first, then returns to the sign-in screen", async () => {
    await page.getByRole("button", { name: "Oturumu Kapat" }).click();
    await dialogTitle().filter({ hasText: "Çıkış Yap" }).waitFor();
    await openMessages(page).locator(".swal2-cancel").click();
    await messageClosed(page);
    assert.equal(await heading().textContent(), "Genel Bakış");

    await page.getByRole("button", { name: "Oturumu Kapat" }).click();
    await page.getByRole("button", { name: "Evet, Çıkış Yap" }).click();
    await page.getByText("Tekrar Hoş Geldiniz").waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("auth-storage")));
    assert.deepEqual(stored.state, { user: null, branch: null, isAuthenticated: false, isLoading: false, error: null });
  });

  test("the recovery key resets the password; a wrong key is refused", async () => {
    await page.getByRole("button", { name: "Şifremi Unuttum" }).click();
    await page.getByLabel("Kurtarma Kodu (Token)").fill(recoveryKey.toLowerCase());
    await page.getByLabel("Yeni Şifre").fill(NEW_PASSWORD);
    await page.getByRole("button", { name: "ŞİFREYİ SIFIRLA" }).click();
    await page.locator(".swal2-html-container").filter({ hasText: "Girdiğiniz kurtarma kodu geçersiz." }).waitFor();
    await closeDialog();

    await page.getByLabel("Kurtarma Kodu (Token)").fill(recoveryKey);
    await page.getByRole("button", { name: "ŞİFREYİ SIFIRLA" }).click();
    await dialogTitle().filter({ hasText: "Başarılı" }).waitFor();
    await closeDialog();

    await signIn(ADMIN, PASSWORD);
    await dialogTitle().filter({ hasText: "Giriş Başarısız" }).waitFor();
    await closeDialog();
    await signIn(ADMIN, NEW_PASSWORD);
    await heading().filter({ hasText: "Genel Bakış" }).waitFor();
  });

  test("the theme and the accent colour survive a reload and already colour the splash", async () => {
    await page.getByRole("button", { name: "Ayarlar" }).click();
    await page.getByRole("button", { name: "Görünüm" }).click();
    await page.getByText("Dark (Karanlık)").click();
    await page.getByText("Zümrüt").click();
    assert.equal(
      await page.evaluate(() => localStorage.getItem("tarnik-theme-storage")),
      '{"state":{"theme":"dark","accentColor":"#10b981"},"version":0}',
    );
    await page.reload();
    await page.getByTestId("splash").waitFor();
    const onSplash = await page.evaluate(() => ({
      dark: document.documentElement.classList.contains("dark"),
      accent: document.documentElement.style.getPropertyValue("--color-primary"),
    }));
    assert.deepEqual(onSplash, { dark: true, accent: "#10b981" });
    await heading().filter({ hasText: "Genel Bakış" }).waitFor({ timeout: 30_000 });
    const activeColour = await page.getByRole("button", { name: "Genel Bakış" }).evaluate((b) => getComputedStyle(b).backgroundColor);
    assert.equal(activeColour, "rgb(16, 185, 129)");
  });
});
