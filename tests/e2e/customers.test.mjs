// The customer screen in Chromium against a fresh dev host: a customer created and edited
// through its form, a charge and a collection with the balance and the cards shown afterwards,
// the ledger panel listing both, the search, and deletes refused and allowed by the data layer.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { acknowledge, customerRecord, messageClosed, openScreen } from "./devhost.mjs";

let screen;
let page;
let call;
let admin;

async function customerNamed(name) {
  return (await call("get_customers")).find((c) => c.name === name);
}

const row = (name) => page.getByTestId("customer-row").filter({ hasText: name });
const card = (title) => page.getByTestId("crm-card").filter({ hasText: title });

before(async () => {
  screen = await openScreen({
    button: "Müşteri (CRM)",
    screen: "crm-screen",
    seed: (call) => call("save_customer", { customer: customerRecord("mehmet demir") }),
  });
  ({ page, call, user: admin } = screen);
  await row("mehmet demir").waitFor();
});

after(() => screen?.close());

describe("the customer screen", () => {
  test("creates a customer through the form, then edits it into a company keeping its id and balance", async () => {
    await page.getByRole("button", { name: "Yeni Müşteri Ekle" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Müşteri Kaydı" });
    await form.getByLabel("Ad Soyad").fill("Ayse Kaya");
    await form.getByLabel("Telefon").fill("05321234567");
    await form.getByRole("button", { name: "MÜŞTERİYİ KAYDET" }).click();
    await acknowledge(page, "Ayse Kaya başarıyla sisteme eklendi/güncellendi.");
    await row("Ayse Kaya").getByText("VERGİ NO YOK").waitFor();
    await row("Ayse Kaya").getByText("05321234567").waitFor();
    await row("Ayse Kaya").getByText("IND", { exact: true }).waitFor();
    const saved = await customerNamed("Ayse Kaya");
    assert.equal(saved.branch_id, admin.branch_id);
    assert.equal(saved.tax_id, "", "an empty tax number is stored as an empty text");
    assert.equal(saved.kind, "INDIVIDUAL");
    await card("Toplam Müşteri").getByText("2", { exact: true }).waitFor();

    await row("Ayse Kaya").getByRole("button", { name: "Müşteri Ayarları" }).click();
    const edit = page.getByRole("dialog", { name: "Müşteri Düzenle" });
    assert.equal(await edit.getByLabel("Ad Soyad").inputValue(), "Ayse Kaya");
    await edit.getByRole("button", { name: "Kurumsal" }).click();
    await edit.getByLabel("Firma Ünvanı").fill("Kaya Ticaret");
    await edit.getByLabel("Vergi No / TC").fill("1234567890");
    await edit.getByLabel("Risk Limiti (₺)").fill("200");
    await edit.getByRole("button", { name: "MÜŞTERİYİ KAYDET" }).click();
    await acknowledge(page, "Kaya Ticaret başarıyla sisteme eklendi/güncellendi.");
    await row("Kaya Ticaret").getByText("CORP", { exact: true }).waitFor();
    await row("Kaya Ticaret").getByText("1234567890").waitFor();
    const edited = await customerNamed("Kaya Ticaret");
    assert.equal(edited.id, saved.id);
    assert.equal(edited.kind, "CORPORATE");
    assert.equal(edited.risk_limit, 200);
    assert.equal(edited.phone, "05321234567");
    assert.equal(edited.balance, 0);
  });

  test("a charge of 250 and a collection of 100 leave ₺150.00 owed, and the cards follow", async () => {
    await row("Kaya Ticaret").getByRole("button", { name: "Tahsilat / Ödeme" }).click();
    let dlg = page.getByRole("dialog", { name: "Tahsilat / Ödeme Girişi" });
    await dlg.getByText("Güncel Bakiye: ₺0.00 ALACAKLI").waitFor();
    await dlg.getByRole("button", { name: "Borçlandır" }).click();
    await dlg.getByLabel("İşlem Tutarı (₺)").fill("250");
    await dlg.getByLabel("Açıklama / Not (Opsiyonel)").fill("Açık hesap");
    await dlg.getByRole("button", { name: "İŞLEMİ KAYDET" }).click();
    await acknowledge(page, "Tahsilat/Ödeme kaydı başarıyla oluşturuldu.");
    await row("Kaya Ticaret").getByText("₺250.00").waitFor();
    await card("Riskli Müşteriler").getByText("1", { exact: true }).waitFor();

    // The dialog keeps the last values between openings.
    await row("Kaya Ticaret").getByRole("button", { name: "Tahsilat / Ödeme" }).click();
    dlg = page.getByRole("dialog", { name: "Tahsilat / Ödeme Girişi" });
    await dlg.getByText("Güncel Bakiye: ₺250.00 BORÇLU").waitFor();
    assert.equal(await dlg.getByRole("button", { name: "Borçlandır" }).getAttribute("aria-pressed"), "true");
    assert.equal(await dlg.getByLabel("İşlem Tutarı (₺)").inputValue(), "250");
    await dlg.getByRole("button", { name: "Tahsilat Al" }).click();
    await dlg.getByLabel("İşlem Tutarı (₺)").fill("0");
    await dlg.getByRole("button", { name: "İŞLEMİ KAYDET" }).click();
    await acknowledge(page, "Geçerli bir tutar giriniz.");
    const id = (await customerNamed("Kaya Ticaret")).id;
    assert.equal((await call("get_customer_ledger", { id })).length, 1, "an amount of 0 sends nothing");

    await dlg.getByLabel("İşlem Tutarı (₺)").fill("100");
    await dlg.getByLabel("Açıklama / Not (Opsiyonel)").fill("");
    await dlg.getByRole("button", { name: "İŞLEMİ KAYDET" }).click();
    await acknowledge(page, "Tahsilat/Ödeme kaydı başarıyla oluşturuldu.");
    await row("Kaya Ticaret").getByText("₺150.00").waitFor();
    await row("Kaya Ticaret").getByText("BORÇLU").waitFor();
    await card("Toplam Alacak").getByText("₺150.00").waitFor();
    await card("Riskli Müşteriler").getByText("0", { exact: true }).waitFor();
    assert.equal(await page.getByRole("dialog", { name: "Tahsilat / Ödeme Girişi" }).count(), 0);
    const ledger = await call("get_customer_ledger", { id });
    assert.deepEqual(
      ledger.map((e) => [e.kind, e.amount, e.notes, e.user_id]),
      [
        ["PAYMENT", 100, null, admin.id],
        ["DEBT", 250, "Açık hesap", admin.id],
      ],
    );
  });

  test("the ledger panel lists the collection above the charge with the sums", async () => {
    await row("Kaya Ticaret").getByRole("button", { name: "Cari Hareketler" }).click();
    const panel = page.getByRole("dialog", { name: "Cari Hareket Kayıtları" });
    await panel.getByText("BAKİYE: ₺150.00 BORÇ").waitFor();
    await panel.getByText("Toplam 2 Hareket").waitFor();
    await panel.getByText("Tahsilatlar: ₺100.00").waitFor();
    await panel.getByText("Satışlar: ₺250.00").waitFor();
    const entries = panel.getByTestId("ledger-entry");
    assert.equal(await entries.count(), 2);
    await entries.nth(0).getByText("TAHSİLAT").waitFor();
    await entries.nth(0).getByText("- ₺100.00").waitFor();
    await entries.nth(0).getByText("Açıklama belirtilmemiş").waitFor();
    await entries.nth(1).getByText("BORÇLANDIRMA").waitFor();
    await entries.nth(1).getByText("+ ₺250.00").waitFor();
    await entries.nth(1).getByText("Açık hesap").waitFor();
    // A click on the dimmed background closes the panel.
    await page.getByTestId("ledger-backdrop").click({ position: { x: 20, y: 20 } });
    await panel.waitFor({ state: "detached" });
  });

  test("the search finds names in any case and tax numbers as typed", async () => {
    const search = page.getByPlaceholder("Müşteri adı veya vergi no ile ara...");
    await search.fill("MEHMET");
    await row("mehmet demir").waitFor();
    assert.equal(await page.getByTestId("customer-row").count(), 1);
    await search.fill("4567");
    await row("Kaya Ticaret").waitFor();
    assert.equal(await page.getByTestId("customer-row").count(), 1);
    await search.fill("yok böyle biri");
    await page.getByText("Müşteri bulunamadı.").waitFor();
    await card("Toplam Müşteri").getByText("2", { exact: true }).waitFor();
    await search.fill("");
    await row("mehmet demir").waitFor();
  });

  test("a customer with history is not deleted and the engine's refusal is shown", async () => {
    await row("Kaya Ticaret").getByRole("button", { name: "Sil", exact: true }).click();
    await page.getByText('"Kaya Ticaret" isimli müşteriyi ve tüm cari geçmişini silmek istediğinize emin misiniz?').waitFor();
    await page.getByRole("button", { name: "Evet, Devam Et" }).click();
    await acknowledge(page, "FOREIGN KEY constraint failed");
    assert.ok(await customerNamed("Kaya Ticaret"));
    await row("Kaya Ticaret").waitFor();
  });

  test("a customer without history is deleted after the question", async () => {
    await row("mehmet demir").getByRole("button", { name: "Sil", exact: true }).click();
    await page.getByRole("button", { name: "İptal" }).click();
    await messageClosed(page);
    assert.ok(await customerNamed("mehmet demir"), "a cancelled question deletes nothing");
    await row("mehmet demir").getByRole("button", { name: "Sil", exact: true }).click();
    await page.getByRole("button", { name: "Evet, Devam Et" }).click();
    await acknowledge(page, "Müşteri kaydı silindi.");
    await row("mehmet demir").waitFor({ state: "detached" });
    assert.equal(await customerNamed("mehmet demir"), undefined);
  });
});
