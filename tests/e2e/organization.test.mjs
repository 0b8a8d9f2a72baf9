// The organisation screen in Chromium against a fresh dev host, signed in as the seeded
// administrator through the sign-in screen: branches, warehouses and user accounts created,
// edited and deleted through their forms, and the refusals the native side answers.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { acknowledge, commandCaller, findUser, finishFirstRun, launchBrowser, startDevhost } from "./devhost.mjs";

const ADMIN_PASSWORD = "plover58";

let host;
let browser;
let page;
let call;

async function branchNamed(name) {
  return (await call("get_branches")).find((b) => b.name === name);
}

const userNamed = (username) => findUser(call, username);

async function confirmWith(question) {
  await page.getByText(question, { exact: true }).waitFor();
  await page.getByRole("button", { name: "Evet, Sil" }).click();
}

const branchCard = (name) => page.getByTestId("branch-card").filter({ has: page.getByRole("heading", { name, exact: true }) });
const warehouseCard = (name) => page.getByTestId("warehouse-card").filter({ has: page.getByRole("heading", { name, exact: true }) });
const userRow = (username) => page.getByTestId("user-row").filter({ hasText: "@" + username + " " });

async function openTab(name) {
  await page.getByRole("tab", { name, exact: true }).click();
}

before(async () => {
  host = await startDevhost();
  call = commandCaller(host);
  await finishFirstRun(call);
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto(host.pageUrl);
  await page.getByLabel("Kullanıcı Adı").fill("admin", { timeout: 30_000 });
  await page.getByLabel("Şifre", { exact: true }).fill(ADMIN_PASSWORD);
  await page.getByRole("button", { name: "SİSTEME GİRİŞ YAP" }).click();
  await page.getByRole("button", { name: "Organizasyon", exact: true }).click({ timeout: 30_000 });
  await page.getByTestId("organization-screen").waitFor();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

describe("the branches tab", () => {
  test("shows the seeded branch with its one account and no warehouse right after the first run", async () => {
    await page.getByRole("heading", { name: "Organizasyon Yapısı" }).waitFor();
    const card = branchCard("Merkez Şube");
    await card.getByText("1 Personel | 0 Depo", { exact: true }).waitFor();
    assert.equal(await page.getByRole("tab", { name: "Şubeler" }).getAttribute("aria-selected"), "true");
  });

  test("creates a branch, edits it in place of the old row and deletes it", async () => {
    await page.getByRole("button", { name: "Yeni Şube Ekle" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Şube" });
    await form.getByText("İşletme lokasyon bilgilerini güncelleyin").waitFor();
    await form.getByLabel("Şube Adı").fill("Kadıköy Şubesi");
    await form.getByLabel("Adres").fill("Bahariye Cad. No: 5\nKadıköy");
    await form.getByLabel("İletişim No").fill("0216 555 00 00");
    await form.getByRole("button", { name: "Kaydet" }).click();
    await acknowledge(page, "Şube bilgileri kaydedildi.");
    assert.equal(await form.count(), 0, "the form closes after a save");
    const saved = await branchNamed("Kadıköy Şubesi");
    assert.match(saved.id, /^[0-9A-HJKMNP-TV-Z]{26}$/);
    assert.equal(saved.company_id, "default");
    await branchCard("Kadıköy Şubesi").getByText("0216 555 00 00").waitFor();
    await branchCard("Kadıköy Şubesi").getByText("0 Personel | 0 Depo").waitFor();

    await branchCard("Kadıköy Şubesi").getByRole("button", { name: "Düzenle" }).click();
    const edit = page.getByRole("dialog", { name: "Şube Düzenle" });
    assert.equal(await edit.getByLabel("Adres").inputValue(), "Bahariye Cad. No: 5\nKadıköy");
    await edit.getByLabel("Şube Adı").fill("Kadıköy Moda Şubesi");
    await edit.getByLabel("İletişim No").fill("");
    await edit.getByRole("button", { name: "Kaydet" }).click();
    await acknowledge(page, "Şube bilgileri kaydedildi.");
    await branchCard("Kadıköy Moda Şubesi").getByText("---", { exact: true }).waitFor();
    const edited = await branchNamed("Kadıköy Moda Şubesi");
    assert.equal(edited.id, saved.id);
    assert.equal(edited.phone, "");
    assert.equal(await branchCard("Kadıköy Şubesi").count(), 0);

    await branchCard("Kadıköy Moda Şubesi").getByRole("button", { name: "Sil" }).click();
    await confirmWith('"Kadıköy Moda Şubesi" isimli şubeyi silmek istediğinize emin misiniz? Bu işlem geri alınamaz.');
    await acknowledge(page, "Şube silindi.");
    assert.equal(await branchCard("Kadıköy Moda Şubesi").count(), 0);
    assert.equal(await branchNamed("Kadıköy Moda Şubesi"), undefined);
  });

  test("refuses to delete the seeded branch while the administrator belongs to it", async () => {
    await branchCard("Merkez Şube").getByRole("button", { name: "Sil" }).click();
    await confirmWith('"Merkez Şube" isimli şubeyi silmek istediğinize emin misiniz? Bu işlem geri alınamaz.');
    await acknowledge(page, "Şube silinemedi. Bu şubeye bağlı personeller veya ürünler olabilir.");
    await branchCard("Merkez Şube").getByText("1 Personel | 0 Depo").waitFor();
    assert.ok(await branchNamed("Merkez Şube"));
  });

  test("shows the placeholders of a branch saved without address and phone", async () => {
    await page.getByRole("button", { name: "Yeni Şube Ekle" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Şube" });
    await form.getByLabel("Şube Adı").fill("Moda Şubesi");
    await form.getByRole("button", { name: "Kaydet" }).click();
    await acknowledge(page, "Şube bilgileri kaydedildi.");
    const card = branchCard("Moda Şubesi");
    await card.getByText("Adres tanımlanmamış").waitFor();
    await card.getByText("---", { exact: true }).waitFor();
    const saved = await branchNamed("Moda Şubesi");
    assert.equal(saved.address, "");
  });
});

describe("the warehouses tab", () => {
  test("creates a warehouse of a chosen branch, moves it to another branch and deletes it", async () => {
    await openTab("Depolar");
    await page.getByRole("button", { name: "Yeni Depo Ekle" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Depo" });
    assert.equal(await form.getByLabel("Bağlı Şube").locator("option:checked").textContent(), "Merkez Şube", "the first branch is preset");
    await form.getByLabel("Depo Adı").fill("Moda Depo");
    await form.getByLabel("Bağlı Şube").selectOption({ label: "Moda Şubesi" });
    await form.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Depo bilgileri kaydedildi.");
    const card = warehouseCard("Moda Depo");
    await card.getByText("Moda Şubesi").waitFor();
    await card.getByText("Lokasyon belirtilmemiş").waitFor();
    const moda = await branchNamed("Moda Şubesi");
    const saved = (await call("get_warehouses")).find((w) => w.name === "Moda Depo");
    assert.equal(saved.branch_id, moda.id);

    await openTab("Şubeler");
    await branchCard("Moda Şubesi").getByText("0 Personel | 1 Depo").waitFor();
    await openTab("Depolar");

    await warehouseCard("Moda Depo").getByRole("button", { name: "Düzenle" }).click();
    const edit = page.getByRole("dialog", { name: "Depo Düzenle" });
    assert.equal(await edit.getByLabel("Bağlı Şube").inputValue(), moda.id, "the warehouse's branch is preset");
    await edit.getByLabel("Lokasyon / Raf").fill("A Blok, 3. Kat");
    await edit.getByLabel("Bağlı Şube").selectOption({ label: "Merkez Şube" });
    await edit.getByRole("button", { name: "GÜNCELLE" }).click();
    await acknowledge(page, "Depo bilgileri kaydedildi.");
    await warehouseCard("Moda Depo").getByText("A Blok, 3. Kat").waitFor();
    await warehouseCard("Moda Depo").getByText("Merkez Şube").waitFor();
    const edited = (await call("get_warehouses")).find((w) => w.name === "Moda Depo");
    assert.deepEqual(edited, { ...saved, branch_id: "main", location: "A Blok, 3. Kat" });

    await warehouseCard("Moda Depo").getByRole("button", { name: "Sil" }).click();
    await confirmWith('"Moda Depo" isimli depoyu silmek istediğinize emin misiniz?');
    await acknowledge(page, "Depo silindi.");
    assert.equal(await warehouseCard("Moda Depo").count(), 0);
    assert.deepEqual(await call("get_warehouses"), []);
  });
});

describe("the user accounts tab", () => {
  test("creates an account with the preset staff role", async () => {
    await openTab("Personel");
    await page.getByRole("heading", { name: "Personel Listesi" }).waitFor();
    await page.getByRole("button", { name: "Yeni Personel Ekle" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Personel" });
    assert.equal(await form.getByLabel("PERSONEL", { exact: true }).isChecked(), true);
    assert.equal(await form.getByLabel("Şifre").getAttribute("placeholder"), "Şifre girin");
    await form.getByLabel("Ad Soyad").fill("ayşe nur kaya");
    await form.getByLabel("Kullanıcı Adı").fill("ayse");
    await form.getByLabel("Şifre").fill("kasa-123");
    await form.getByLabel("Şube").selectOption({ label: "Moda Şubesi" });
    await form.getByRole("button", { name: "Kaydet" }).click();
    await acknowledge(page, "Kullanıcı hesabı kaydedildi.");
    const row = userRow("ayse");
    await row.getByText("Personel", { exact: true }).waitFor();
    await row.getByText("ANK", { exact: true }).waitFor();
    await row.getByText("Moda Şubesi").waitFor();
    const saved = await userNamed("ayse");
    assert.equal(saved.role_id, "staff");
    assert.equal(saved.is_active, true);
    assert.equal(saved.branch_id, (await branchNamed("Moda Şubesi")).id);
  });

  test("edits an account without a password and the old password still signs in", async () => {
    const before = await userNamed("ayse");
    await userRow("ayse").getByRole("button", { name: "Düzenle" }).click();
    const form = page.getByRole("dialog", { name: "Personel Düzenle" });
    assert.equal(await form.getByLabel("Şifre").getAttribute("placeholder"), "••••••");
    assert.equal(await form.getByLabel("Şube").inputValue(), before.branch_id);
    await form.getByLabel("Ad Soyad").fill("Ayşe Nur Demir");
    await form.getByLabel("Kullanıcı Adı").fill("ayse.demir");
    await form.getByLabel("Şube").selectOption({ label: "Merkez Şube" });
    await form.getByLabel("YÖNETİCİ", { exact: true }).check();
    await form.getByRole("button", { name: "Kaydet" }).click();
    await acknowledge(page, "Kullanıcı hesabı kaydedildi.");
    await userRow("ayse.demir").getByText("Yönetici", { exact: true }).waitFor();
    await userRow("ayse.demir").getByText("Ayşe Nur Demir").waitFor();
    assert.deepEqual(await userNamed("ayse.demir"), { ...before, username: "ayse.demir", full_name: "Ayşe Nur Demir", branch_id: "main", role_id: "root" });

    const signedIn = await call("login", { username: "ayse.demir", password: "kasa-123" });
    assert.equal(signedIn?.id, before.id);
    // Back to the administrator for the rest of the file.
    assert.equal((await call("login", { username: "admin", password: ADMIN_PASSWORD }))?.username, "admin");

    await openTab("Şubeler");
    await branchCard("Merkez Şube").getByText("2 Personel | 0 Depo").waitFor();
    await openTab("Personel");
  });

  test("shows the engine's refusal of a user name already taken and keeps the form open", async () => {
    await page.getByRole("button", { name: "Yeni Personel Ekle" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Personel" });
    await form.getByLabel("Ad Soyad").fill("İkinci Yönetici");
    await form.getByLabel("Kullanıcı Adı").fill("admin");
    await form.getByLabel("Şifre").fill("baska-sifre");
    await form.getByRole("button", { name: "Kaydet" }).click();
    await acknowledge(page, "UNIQUE constraint failed: users.username");
    assert.equal(await form.getByLabel("Ad Soyad").inputValue(), "İkinci Yönetici");
    assert.equal(await form.getByLabel("Kullanıcı Adı").inputValue(), "admin");
    await form.getByRole("button", { name: "Kapat" }).click();
    assert.equal((await call("get_users")).length, 2);
  });

  test("deletes an account after the question", async () => {
    await userRow("ayse.demir").getByRole("button", { name: "Sil" }).click();
    await confirmWith('"Ayşe Nur Demir" kullanıcısını silmek istediğinize emin misiniz?');
    await acknowledge(page, "Kullanıcı silindi.");
    assert.equal(await userRow("ayse.demir").count(), 0);
    assert.equal(await userNamed("ayse.demir"), undefined);
  });

  test("refuses to delete the administrator while it is the only one", async () => {
    const admin = await userNamed("admin");
    await userRow("admin").getByRole("button", { name: "Sil" }).click();
    await confirmWith(`"${admin.full_name}" kullanıcısını silmek istediğinize emin misiniz?`);
    await acknowledge(page, "Son yönetici hesabı silinemez.");
    await userRow("admin").getByText("Yönetici", { exact: true }).waitFor();
    assert.ok(await userNamed("admin"));
  });
});
