// The supplier screen in Chromium against a fresh dev host, signed in as a staff user: a
// supplier created and edited through its form, a payment through the ledger dialog with the
// card's balance afterwards, the search, and deletes refused (silently) and allowed.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { acknowledge, messageClosed, openScreen } from "./devhost.mjs";

let screen;
let page;
let call;
let cashier;

async function supplierNamed(name) {
  return (await call("get_suppliers")).find((s) => s.company_name === name);
}

const supplierCard = (name) => page.getByTestId("supplier-card").filter({ hasText: name });

function supplierRecord(company_name, category) {
  return { id: "", branch_id: "main", company_name, contact_name: null, phone: null, balance: 0, category };
}

before(async () => {
  screen = await openScreen({
    button: "Tedarikçiler",
    screen: "suppliers-screen",
    modules: ["suppliers"],
    user: "kasiyer",
    seed: async (call) => {
      await call("save_user", { u: { id: "", branch_id: "main", role_id: "staff", username: "kasiyer", full_name: "Kasa Görevlisi", is_active: true }, password: "kasa-1234" });
      const ege = await call("save_supplier", { s: supplierRecord("Ege Temizlik", "Temizlik") });
      await call("record_supplier_payment", { entry: { id: "", supplier_id: ege, user_id: "admin", kind: "DEBT", amount: 75, notes: "Mal Alımı (1 kalem)", created_at: "" } });
      await call("save_supplier", { s: supplierRecord("Boş Tedarik", null) });
    },
  });
  ({ page, call, user: cashier } = screen);
  await supplierCard("Ege Temizlik").waitFor();
});

after(() => screen?.close());

describe("the supplier screen", () => {
  test("creates a supplier through the form in the first category, then edits it keeping its id", async () => {
    await page.getByRole("button", { name: "TEDARİKÇİ EKLE" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Tedarikçi Ekle" });
    await form.getByLabel("Firma Adı").fill("   ");
    await form.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Firma adı boş bırakılamaz.");
    await form.getByLabel("Firma Adı").fill("Anadolu Gıda");
    await form.getByLabel("Yetkili Kişi").fill("Mehmet Demir");
    await form.getByLabel("Açık Bakiye (TL)").fill("100");
    await form.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Tedarikçi kaydı oluşturuldu.");
    await supplierCard("Anadolu Gıda").getByText("100 TL", { exact: true }).waitFor();
    await supplierCard("Anadolu Gıda").getByText("Gıda & İçecek").waitFor();
    await page.getByTestId("supplier-total").getByText("175,00 TL").waitFor();
    await page.getByTestId("supplier-count").getByText("3").waitFor();
    const saved = await supplierNamed("Anadolu Gıda");
    assert.equal(saved.category, "Gıda & İçecek");
    assert.equal(saved.branch_id, "main", "the form's branch 'default' resolves to the first branch");
    assert.equal(saved.balance, 100);

    await supplierCard("Anadolu Gıda").getByRole("button", { name: "Düzenle" }).click();
    const edit = page.getByRole("dialog", { name: "Tedarikçiyi Düzenle" });
    assert.equal(await edit.getByLabel("Açık Bakiye (TL)").inputValue(), "100");
    await edit.getByLabel("Telefon").fill("0212 555 44 33");
    await edit.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Tedarikçi güncellendi.");
    const edited = await supplierNamed("Anadolu Gıda");
    assert.equal(edited.id, saved.id);
    assert.equal(edited.phone, "0212 555 44 33");
    assert.equal(edited.contact_name, "Mehmet Demir");
    assert.equal(edited.balance, 100);
  });

  test("a payment of 40 through the ledger dialog leaves 60 TL on the card, booked under the signed-in user", async () => {
    await supplierCard("Anadolu Gıda").getByRole("button", { name: /Bakiye/ }).click();
    const dlg = page.getByRole("dialog", { name: "Anadolu Gıda" });
    await dlg.getByText("Cari Hareketler").waitFor();
    await dlg.getByText("Henüz hareket bulunmuyor.").waitFor();
    await dlg.getByRole("button", { name: "YENİ İŞLEM" }).click();
    await dlg.getByText("Yeni Hareket Ekle").waitFor();
    await dlg.getByRole("button", { name: "VAZGEÇ" }).waitFor();
    assert.equal(await dlg.getByRole("button", { name: "ÖDEME" }).getAttribute("aria-pressed"), "true");

    // A negative payment would raise the debt; it is refused before anything is sent.
    await dlg.getByLabel("Tutar (TL)").fill("-40");
    await dlg.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Geçerli bir tutar giriniz.");
    assert.equal((await call("get_supplier_ledger", { supplierId: (await supplierNamed("Anadolu Gıda")).id })).length, 0);

    await dlg.getByLabel("Tutar (TL)").fill("40");
    await dlg.getByLabel("Açıklama").fill("Havale");
    await dlg.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "İşlem kaydedildi.");
    const entry = dlg.getByTestId("supplier-ledger-entry").first();
    await entry.getByText("Ödeme Yapıldı").waitFor();
    await entry.getByText("-₺40").waitFor();
    await entry.getByText("Havale").waitFor();
    assert.equal(await dlg.getByText("Yeni Hareket Ekle").count(), 0, "the form hides after a save");
    await supplierCard("Anadolu Gıda").getByText("60 TL", { exact: true }).waitFor();
    await page.getByTestId("supplier-total").getByText("135,00 TL").waitFor();

    const ledger = await call("get_supplier_ledger", { supplierId: (await supplierNamed("Anadolu Gıda")).id });
    assert.deepEqual(
      ledger.map((e) => [e.kind, e.amount, e.notes, e.user_id]),
      [["PAYMENT", 40, "Havale", cashier.id]],
    );

    // The new-entry form opens again with its values reset to a payment.
    await dlg.getByRole("button", { name: "YENİ İŞLEM" }).click();
    assert.equal(await dlg.getByLabel("Tutar (TL)").inputValue(), "");
    assert.equal(await dlg.getByRole("button", { name: "ÖDEME" }).getAttribute("aria-pressed"), "true");
    await dlg.getByRole("button", { name: "Kapat" }).click();
    await dlg.waitFor({ state: "detached" });

    await supplierCard("Ege Temizlik").getByRole("button", { name: /Bakiye/ }).click();
    const ege = page.getByRole("dialog", { name: "Ege Temizlik" });
    await ege.getByTestId("supplier-ledger-entry").getByText("Borçlanıldı (Alım)").waitFor();
    await ege.getByText("+₺75").waitFor();
    await ege.getByRole("button", { name: "Kapat" }).click();
  });

  // Pins the fault where the balance field's minimum of 0 blocked every save of a supplier in credit.
  test("a supplier the shop has overpaid keeps a negative balance through edits", async () => {
    await supplierCard("Anadolu Gıda").getByRole("button", { name: "Düzenle" }).click();
    const edit = page.getByRole("dialog", { name: "Tedarikçiyi Düzenle" });
    await edit.getByLabel("Açık Bakiye (TL)").fill("-20.5");
    await edit.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Tedarikçi güncellendi.");
    assert.equal((await supplierNamed("Anadolu Gıda")).balance, -20.5);

    await supplierCard("Anadolu Gıda").getByRole("button", { name: "Düzenle" }).click();
    assert.equal(await edit.getByLabel("Açık Bakiye (TL)").inputValue(), "-20.5");
    await edit.getByLabel("Telefon").fill("0212 555 44 34");
    await edit.getByRole("button", { name: "KAYDET" }).click();
    await acknowledge(page, "Tedarikçi güncellendi.");
    const saved = await supplierNamed("Anadolu Gıda");
    assert.deepEqual([saved.phone, saved.balance], ["0212 555 44 34", -20.5]);
  });

  test("the search matches company, contact and category in lower case", async () => {
    const search = page.getByPlaceholder("Tedarikçi ara...");
    await search.fill("gıda");
    await supplierCard("Anadolu Gıda").waitFor();
    assert.equal(await page.getByTestId("supplier-card").count(), 1);
    await search.fill("temiz");
    await supplierCard("Ege Temizlik").waitFor();
    assert.equal(await page.getByTestId("supplier-card").count(), 1);
    await search.fill("mehmet");
    await supplierCard("Anadolu Gıda").waitFor();
    await search.fill("bulunmaz");
    await page.getByText("Arama sonucu bulunamadı.").waitFor();
    await search.fill("");
    await supplierCard("Boş Tedarik").waitFor();
  });

  test("a supplier with history stays without a message; one without history is deleted", async () => {
    await supplierCard("Ege Temizlik").getByRole("button", { name: "Sil", exact: true }).click();
    await page.getByText('"Ege Temizlik" silinecek. Emin misiniz?').waitFor();
    // The list reloads after the attempt; a success message would already be open by then.
    const reload = page.waitForResponse((r) => r.url().includes("/__ipc") && (r.request().postData() ?? "").includes('"get_suppliers"'));
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await reload;
    await messageClosed(page);
    assert.ok(await supplierNamed("Ege Temizlik"));
    await supplierCard("Ege Temizlik").waitFor();

    await supplierCard("Boş Tedarik").getByRole("button", { name: "Sil", exact: true }).click();
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await acknowledge(page, "Tedarikçi kaydı silindi.");
    await supplierCard("Boş Tedarik").waitFor({ state: "detached" });
    assert.equal(await supplierNamed("Boş Tedarik"), undefined);
    await page.getByTestId("supplier-count").getByText("2").waitFor();
  });
});
