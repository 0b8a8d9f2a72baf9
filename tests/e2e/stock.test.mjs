// The stock screen and the dashboard in Chromium against a fresh dev host: a product created,
// edited and deleted through its form, a goods receipt, a stock count and a transfer, then the
// dashboard's figures after a sale.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { acknowledge, openScreen, waitUntil } from "./devhost.mjs";

let screen;
let page;
let call;

async function productNamed(name) {
  return (await call("get_products")).find((p) => p.name === name);
}

before(async () => {
  screen = await openScreen({
    button: "Stok & Envanter",
    screen: "stock-screen",
    settings: { pos_ip: "" },
    seed: async (call) => {
      await call("save_supplier", { s: { id: "", branch_id: "main", company_name: "Anadolu Gıda", contact_name: null, phone: null, balance: 0, category: null } });
      await call("save_branch", { b: { id: "", company_id: "default", name: "Kadıköy Şube", address: null, phone: null } });
    },
  });
  ({ page, call } = screen);
});

after(() => screen?.close());

describe("the stock screen", () => {
  test("creates a product through the form and edits its price, keeping the other fields", async () => {
    await page.getByRole("button", { name: "Yeni Ürün" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Ürün Ekle" });
    // The fields' `required` and `min` do not stand in front of the form's own Turkish texts.
    await form.getByRole("button", { name: "ÜRÜNÜ KAYDET" }).click();
    await acknowledge(page, "Ürün adı boş bırakılamaz.");
    await form.getByLabel("Ürün Adı").fill("Tam Yağlı Süt");
    await form.getByRole("button", { name: "ÜRÜNÜ KAYDET" }).click();
    await acknowledge(page, "Satış fiyatı 0'dan büyük olmalıdır.");
    await form.getByLabel("Barkod").fill("8690000000035");
    await form.getByLabel("Alış Fiyatı").fill("20");
    await form.getByLabel("Satış Fiyatı").fill("32.5");
    await form.getByText("%38.5 Marj").waitFor();
    await form.getByLabel("Stok Miktarı").fill("3");
    await form.getByRole("button", { name: "%10" }).click();
    await form.getByRole("button", { name: "ÜRÜNÜ KAYDET" }).click();
    await acknowledge(page, "Ürün başarıyla eklendi.");
    await page.getByTestId("stock-row").filter({ hasText: "Tam Yağlı Süt" }).getByText("Kritik Seviye").waitFor();
    const saved = await productNamed("Tam Yağlı Süt");
    assert.equal(saved.barcode, "8690000000035");
    assert.equal(saved.tax_rate, 10);
    assert.equal(saved.stock_quantity, 3);
    assert.ok(saved.category_id, "the first category is chosen for a new product");

    await page.getByTestId("stock-row").filter({ hasText: "Tam Yağlı Süt" }).getByRole("button", { name: "Düzenle" }).click();
    const edit = page.getByRole("dialog", { name: "Ürünü Düzenle" });
    await edit.getByLabel("Satış Fiyatı").fill("35");
    // Typed key by key: a cleared field stays empty, so the keys give "18", not "018"; an
    // empty optional field stores 0.
    const purchase = edit.getByLabel("Alış Fiyatı");
    await purchase.fill("");
    assert.equal(await purchase.inputValue(), "");
    await purchase.pressSequentially("18");
    assert.equal(await purchase.inputValue(), "18");
    await edit.getByLabel("Kritik Stok Seviyesi").fill("");
    assert.equal(await edit.getByLabel("Kritik Stok Seviyesi").inputValue(), "");
    await edit.getByRole("button", { name: "GÜNCELLE" }).click();
    await acknowledge(page, "Ürün güncellendi.");
    const edited = await productNamed("Tam Yağlı Süt");
    assert.equal(edited.id, saved.id);
    assert.equal(edited.sale_price, 35);
    assert.equal(edited.purchase_price, 18);
    assert.equal(edited.min_stock_level, 0);
    assert.equal(edited.barcode, "8690000000035");
  });

  test("books a goods receipt from a supplier and raises the stock", async () => {
    await page.getByRole("button", { name: "Mal Kabul (Alış)" }).click();
    const dlg = page.getByRole("dialog", { name: "Mal Kabul (Stok Girişi)" });
    await dlg.getByRole("button", { name: /Tam Yağlı Süt/ }).click();
    await dlg.getByRole("button", { name: /Tam Yağlı Süt/ }).click();
    assert.equal(await dlg.getByText("Alış Fiyatı Güncellenecek").count(), 1);
    await dlg.getByLabel("Miktar").fill("12");
    await dlg.getByLabel("Birim Alış (TL)").fill("21.5");
    assert.equal(await dlg.getByTestId("receipt-total").textContent(), "₺258,00");
    await dlg.getByRole("combobox").selectOption({ label: "Anadolu Gıda" });
    await dlg.getByRole("button", { name: "KAYDI TAMAMLA VE BORÇLANDIR" }).click();
    await acknowledge(page, "Stok girişi tamamlandı.");
    const p = await productNamed("Tam Yağlı Süt");
    assert.equal(p.stock_quantity, 15);
    assert.equal(p.purchase_price, 21.5);
    const supplier = (await call("get_suppliers"))[0];
    assert.equal(supplier.balance, 258);
  });

  test("sets the counted stock absolutely", async () => {
    await page.getByRole("button", { name: "Stok Sayımı" }).click();
    const dlg = page.getByRole("dialog", { name: "Stok Sayım Formu" });
    await dlg.getByLabel("Sayılan Stok Tam Yağlı Süt").fill("14");
    await dlg.getByText("-1.00").waitFor();
    await dlg.getByRole("button", { name: "SAYIMI ONAYLA VE GÜNCELLE" }).click();
    await acknowledge(page, "Stok sayımı güncellendi.");
    assert.equal((await productNamed("Tam Yağlı Süt")).stock_quantity, 14);
  });

  test("sends a product to another branch", async () => {
    await page.getByRole("button", { name: "Şubeye Gönder" }).click();
    const dlg = page.getByRole("dialog", { name: "Şubeler Arası Transfer" });
    // The product is a required choice: the form is not sent before one is chosen.
    const required = dlg.locator("input[required][aria-hidden]");
    assert.equal(await required.evaluate((el) => el.validity.valueMissing), true);
    await dlg.getByRole("combobox", { name: "Transfer Edilecek Ürün" }).fill("yağlı");
    await dlg.getByRole("option", { name: "Tam Yağlı Süt (14 Adet)" }).click();
    assert.equal(await required.evaluate((el) => el.validity.valueMissing), false);
    await dlg.getByLabel("Hedef Şube").selectOption({ label: "Kadıköy Şube" });
    await dlg.getByLabel("Miktar").fill("2");
    await dlg.getByRole("button", { name: "TRANSFERİ BAŞLAT" }).click();
    await acknowledge(page, "Ürün başarıyla diğer şubeye transfer edildi.");
  });

  test("previews a shelf label only once a product is chosen", async () => {
    await page.getByRole("button", { name: "RAF ETİKETİ YAZDIR" }).click();
    const dlg = page.getByRole("dialog", { name: "Raf Etiketi Yazdır" });
    await dlg.getByRole("option", { name: "Ürün Seçiniz..." }).waitFor();
    assert.equal(await dlg.getByText("Etiket Şeması (Önizleme)").count(), 0);
    assert.equal(await dlg.getByRole("button", { name: "ETİKETİ YAZDIR (40x30mm)" }).isDisabled(), true);
    await dlg.getByRole("option", { name: "Tam Yağlı Süt" }).click();
    await dlg.getByTestId("label-preview").getByText("₺35.00").waitFor();
    assert.equal(await dlg.getByRole("button", { name: "ETİKETİ YAZDIR (40x30mm)" }).isDisabled(), false);
    await dlg.getByRole("button", { name: "Vazgeç" }).click();
  });

  test("deletes a product after the question, and the list no longer shows it", async () => {
    await page.getByTestId("stock-row").filter({ hasText: "Tam Yağlı Süt" }).getByRole("button", { name: "Sil" }).click();
    await page.getByText('"Tam Yağlı Süt" isimli ürünü silmek istediğinize emin misiniz?').waitFor();
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await acknowledge(page, "Ürün başarıyla silindi.");
    assert.equal(await page.getByTestId("stock-row").filter({ hasText: "Tam Yağlı Süt" }).count(), 0);
  });
});

describe("the dashboard and the reports", () => {
  test("shows today's revenue and the last sale after a sale, and the reports find it and show its rows", async () => {
    await call("save_product", {
      product: { id: "", branch_id: "main", barcode: "8690000000042", name: "Ayran", category_id: null, unit: "Adet", purchase_price: 5, sale_price: 10, tax_rate: 10, stock_quantity: 1, min_stock_level: 5, is_favorite: false, is_active: true, synced: false, updated_at: new Date().toISOString(), tare_weight: 0 },
    });
    const ayran = await productNamed("Ayran");
    const id = await call("complete_sale", {
      sale: { branch_id: "main", user_id: "admin", customer_id: null, total_amount: 30, discount_amount: 0, payment_method: "CASH", items: [{ product_id: ayran.id, quantity: 3, unit_price: 10, tax_amount: 2.73, total_price: 30 }] },
    });
    await page.getByRole("button", { name: "Genel Bakış" }).click();
    const revenue = page.getByTestId("figure-card").filter({ hasText: "Bugünkü Ciro" });
    await revenue.getByText("30.00").waitFor();
    await revenue.getByText("1 işlemden").waitFor();
    await page.getByText("Son 1 İşlem").waitFor();
    await page.getByTestId("recent-sale").getByText("#" + id.slice(-6).toUpperCase()).waitFor();
    await page.getByText("Kritik Stok Uyarısı").waitFor();

    await page.getByRole("button", { name: "Fişler & Raporlar" }).click();
    await page.getByTestId("reports-screen").getByText("Ayran").first().waitFor();
    await page.getByRole("button", { name: "İşlem Geçmişi" }).click();
    await page.getByPlaceholder("Fiş no, müşteri adı veya tarih ile arama yapın...").fill(id.slice(-4).toLowerCase());
    // The history is searched in the store: the rows change once the answer is there.
    await waitUntil(async () => (await page.getByTestId("history-row").count()) === 1);
    await page.getByTestId("history-row").getByText("Perakende").waitFor();
    await page.getByRole("button", { name: "Detay" }).click();
    const dlg = page.getByRole("dialog", { name: "Fiş Detayı" });
    await dlg.getByText("#" + id.slice(-8).toUpperCase()).waitFor();
    await dlg.getByTestId("detail-item").getByText("3 Adet x ₺10.00").waitFor();
    await dlg.getByText("Perakende Müşteri").waitFor();
    await dlg.getByText("KDV Dahil").waitFor();
    assert.equal(await dlg.getByText("İndirim").count(), 0);
  });
});
