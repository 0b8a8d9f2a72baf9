// The first-run wizard where the key file cannot be written: a plain file stands where the
// Documents folder's parent would be, so the folder cannot be made. The web view's own alert
// says so at the save button and again when the finish writes the file; the finish completes.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { alertOf, commandCaller, launchBrowser, startDevhost, walkToSecurityStep } from "./devhost.mjs";

let host;
let browser;
let page;
let root;

const CAUSE = "Dosya oluşturulamadı: Not a directory";

before(async () => {
  root = mkdtempSync(join(tmpdir(), "tarnik-e2e-home-"));
  const home = join(root, "ev");
  writeFileSync(home, "not a folder");
  host = await startDevhost([], { home });
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1366, height: 768 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (root) rmSync(root, { recursive: true, force: true });
});

describe("a key file that cannot be written", () => {
  test("is said at the save button and at the finish, and the setup still completes", async () => {
    await walkToSecurityStep(page, host);

    const atButton = await alertOf(page, () => page.getByRole("button", { name: "Dosyaya Kaydet" }).click());
    assert.equal(atButton.kind, "alert");
    assert.match(atButton.text, new RegExp(`^Kurtarma anahtarı dosyaya kaydedilemedi: ${CAUSE}\n`));
    assert.equal(await page.getByText(/Anahtar şuraya kaydedildi/).count(), 0);

    await page.getByLabel("Admin Şifresi").fill("gizli-1234");
    const atFinish = await alertOf(page, () => page.getByRole("button", { name: "Sistemi Başlat" }).click());
    assert.equal(atFinish.kind, "alert");
    assert.match(atFinish.text, new RegExp(`^Kurtarma anahtarı dosyaya kaydedilemedi: ${CAUSE}\nKurulum`));

    // The finish went on: the first run is over.
    await page.getByText("Tekrar Hoş Geldiniz").waitFor();
    const settings = await commandCaller(host)("get_app_settings");
    assert.equal(settings.is_first_run, false);
    assert.equal(existsSync(join(root, "ev", "Documents")), false);
  });
});
