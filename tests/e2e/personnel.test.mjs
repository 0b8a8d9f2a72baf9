// The personnel screen in Chromium against a fresh dev host: an employee created, edited and
// paid, the payment history, the search, and deletes with and without payments.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { acknowledge, messageClosed, openScreen } from "./devhost.mjs";

let screen;
let page;
let call;

async function personNamed(name) {
  return (await call("get_personnel")).find((p) => p.full_name === name);
}

const card = (name) => page.getByTestId("personnel-card").filter({ hasText: name });

before(async () => {
  screen = await openScreen({
    button: "Personel",
    exact: true,
    screen: "personnel-screen",
    settings: { pos_ip: "" },
    modules: ["personnel"],
    browser: { timezoneId: "Europe/Istanbul" },
  });
  ({ page, call } = screen);
});

after(() => screen?.close());

describe("the personnel screen", () => {
  test("shows the empty register and refuses a name of blanks without sending it", async () => {
    await page.getByText("Henüz çalışan kaydı bulunmuyor.").waitFor();
    await page.getByRole("button", { name: "İlk Çalışanı Ekle" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Personel Ekle" });
    await form.getByLabel("Ad Soyad").fill("   ");
    await form.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Ad Soyad alanı boş bırakılamaz.");
    assert.equal(await form.isVisible(), true);
    assert.deepEqual(await call("get_personnel"), []);
    await form.getByRole("button", { name: "VAZGEÇ" }).click();
  });

  test("creates an employee with the start date as UTC midnight and shows the card and the salary total", async () => {
    await page.getByRole("button", { name: "YENİ ÇALIŞAN" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Personel Ekle" });
    assert.equal(await form.getByLabel("Görev").inputValue(), "Kasiyer");
    await form.getByLabel("Ad Soyad").fill("Ali Rıza Demir");
    await form.getByLabel("Telefon").fill("0532 111 22 33");
    await form.getByLabel("Maaş (TL)").fill("17500");
    await form.getByLabel("İşe Başlama").fill("2025-03-01");
    await form.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Personel kaydı oluşturuldu.");
    await card("Ali Rıza Demir").getByText("17.500 TL").waitFor();
    assert.equal(await card("Ali Rıza Demir").getByTestId("personnel-initials").textContent(), "AR");
    await page.getByTestId("summary-card").filter({ hasText: "Toplam Maaş Gideri" }).getByText("17.500 TL").waitFor();
    const saved = await personNamed("Ali Rıza Demir");
    assert.equal(saved.start_date, "2025-03-01T00:00:00.000Z");
    assert.equal(saved.branch_id, "main");
    assert.equal(saved.role, "Kasiyer");
    assert.equal(saved.phone, "0532 111 22 33");
    assert.equal(saved.salary, 17500);
  });

  test("edits the employee from the card, keeping the id", async () => {
    const before = await personNamed("Ali Rıza Demir");
    await card("Ali Rıza Demir").getByText("Ali Rıza Demir").click();
    const form = page.getByRole("dialog", { name: "Personeli Düzenle" });
    assert.equal(await form.getByLabel("İşe Başlama").inputValue(), "2025-03-01");
    assert.equal(await form.getByLabel("Maaş (TL)").inputValue(), "17500");
    await form.getByLabel("Görev").selectOption("Depocu");
    await form.getByLabel("Maaş (TL)").fill("18000.5");
    await form.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Personel güncellendi.");
    await card("Ali Rıza Demir").getByText("18.000,5 TL").waitFor();
    await card("Ali Rıza Demir").getByText("Depocu").waitFor();
    const edited = await personNamed("Ali Rıza Demir");
    assert.equal(edited.id, before.id);
    assert.equal(edited.salary, 18000.5);
    assert.equal(edited.start_date, "2025-03-01T00:00:00.000Z");
  });

  test("records a salary and a bonus, and the history lists them newest first", async () => {
    const from = Date.now();
    await card("Ali Rıza Demir").getByRole("button", { name: "ÖDEME YAP" }).click();
    let dlg = page.getByRole("dialog", { name: "Ödeme Yap: Ali Rıza Demir" });
    assert.equal(await dlg.getByLabel("Tutar (TL)").inputValue(), "18000.5");
    assert.equal(await dlg.getByRole("button", { name: "MAAŞ" }).getAttribute("aria-pressed"), "true");
    await dlg.getByRole("button", { name: "ÖDEMEYİ KAYDET" }).click();
    await acknowledge(page, "Ödeme kaydedildi.");

    await card("Ali Rıza Demir").getByRole("button", { name: "ÖDEME YAP" }).click();
    dlg = page.getByRole("dialog", { name: "Ödeme Yap: Ali Rıza Demir" });
    await dlg.getByRole("button", { name: "PRİM" }).click();
    await dlg.getByLabel("Tutar (TL)").fill("2500");
    await dlg.getByLabel("Not / Açıklama").fill("Bayram primi");
    await dlg.getByRole("button", { name: "ÖDEMEYİ KAYDET" }).click();
    await acknowledge(page, "Ödeme kaydedildi.");

    const to = Date.now();
    const { id } = await personNamed("Ali Rıza Demir");
    const stored = await call("get_personnel_payments", { personnelId: id });
    for (const p of stored) assert.ok(Date.parse(p.created_at) >= from - 1000 && Date.parse(p.created_at) <= to + 1000, `stamped at its save: ${p.created_at}`);
    assert.deepEqual(
      stored.map((p) => [p.kind, p.amount, p.notes]),
      [
        ["BONUS", 2500, "Bayram primi"],
        ["SALARY", 18000.5, null],
      ],
    );

    await card("Ali Rıza Demir").getByRole("button", { name: "GEÇMİŞ" }).click();
    const history = page.getByRole("dialog", { name: "Ödeme Geçmişi: Ali Rıza Demir" });
    const rows = history.getByTestId("payment-row");
    await rows.first().waitFor();
    assert.equal(await rows.count(), 2);
    // Each row's day is its stored stamp's in Istanbul, the page's zone.
    const day = (p) => new Date(p.created_at).toLocaleDateString("tr-TR", { day: "numeric", month: "long", year: "numeric", timeZone: "Europe/Istanbul" });
    await rows.nth(0).getByText("Prim Ödemesi").waitFor();
    await rows.nth(0).getByText("₺2.500").waitFor();
    await rows.nth(0).getByText("Bayram primi").waitFor();
    await rows.nth(0).getByText(day(stored[0])).waitFor();
    await rows.nth(1).getByText("Maaş Ödemesi").waitFor();
    await rows.nth(1).getByText("₺18.000,5").waitFor();
    await rows.nth(1).getByText(day(stored[1])).waitFor();
    await history.getByRole("button", { name: "Kapat" }).click();
  });

  test("searches names and roles while the cards count everybody", async () => {
    await page.getByRole("button", { name: "YENİ ÇALIŞAN" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Personel Ekle" });
    await form.getByLabel("Ad Soyad").fill("Ayşe");
    await form.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Personel kaydı oluşturuldu.");
    await card("Ayşe").getByText("0 TL").waitFor();
    assert.equal(await card("Ayşe").getByTestId("personnel-initials").textContent(), "A");

    await page.getByPlaceholder("Personel ara...").fill("KAS");
    await page.getByTestId("personnel-card").filter({ hasText: "Ali Rıza Demir" }).waitFor({ state: "detached" });
    assert.equal(await page.getByTestId("personnel-card").count(), 1);
    await card("Ayşe").waitFor();
    await page.getByTestId("summary-card").filter({ hasText: "Toplam Personel" }).getByText("2", { exact: true }).waitFor();
    await page.getByPlaceholder("Personel ara...").fill("zzz");
    await page.getByText("Arama sonucu bulunamadı.").waitFor();
    await page.getByPlaceholder("Personel ara...").fill("");
    await card("Ali Rıza Demir").waitFor();
  });

  test("keeps an employee with payments without a message, and deletes one without", async () => {
    const reloaded = page.waitForResponse((r) => r.url().includes("/__ipc") && JSON.parse(r.request().postData() ?? "{}").cmd === "get_personnel");
    await card("Ali Rıza Demir").getByRole("button", { name: "Sil" }).click();
    await page.getByText('"Ali Rıza Demir" isimli personel silinecek. Emin misiniz?').waitFor();
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await reloaded;
    await messageClosed(page);
    await card("Ali Rıza Demir").waitFor();
    assert.ok(await personNamed("Ali Rıza Demir"));

    await card("Ayşe").getByRole("button", { name: "Sil" }).click();
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await acknowledge(page, "Personel kaydı silindi.");
    await card("Ayşe").waitFor({ state: "detached" });
    assert.equal(await personNamed("Ayşe"), undefined);
  });
});
