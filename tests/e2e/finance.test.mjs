// The finance screen in Chromium against a fresh dev host: an expense created, edited and
// deleted, expense categories managed and offered by the form, and the money history of the
// cash tab with a sale, an expense, a customer collection and a supplier payment.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { acknowledge, openScreen, waitUntil } from "./devhost.mjs";

let screen;
let page;
let call;

// Closes a message and waits only until its text has gone. Waiting for the whole dialog shifts
// the timing so that the categories test reads the edit form in its first frame, which still
// shows the category of the form opened before.
const acknowledgeText = (text) => acknowledge(page, text);

// The page's local form of a stored time, as the browser beside this process shows it.
function localText(stamp) {
  return new Intl.DateTimeFormat("tr-TR", { day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit" }).format(new Date(stamp));
}

const rows = () => page.getByTestId("finance-row");
const card = (title) => page.getByTestId("finance-card").filter({ hasText: title });

async function openForm() {
  await page.getByRole("button", { name: "GİDER EKLE" }).click();
  return page.getByRole("dialog", { name: "Gider Ekle" });
}

async function optionsOf(select) {
  return select.locator("option").allTextContents();
}

// The screen reloads its categories after the manager's change, in the background; the form
// takes the list it finds at opening. Opens the form again until it offers `names`, within the
// suites' usual bound.
async function openFormOffering(names) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const form = await openForm();
    const offered = await optionsOf(form.getByLabel("Kategori"));
    if (JSON.stringify(offered) === JSON.stringify(names) || Date.now() > deadline) {
      assert.deepEqual(offered, names);
      return form;
    }
    await form.getByRole("button", { name: "VAZGEÇ" }).click();
    await form.waitFor({ state: "hidden" });
  }
}

before(async () => {
  screen = await openScreen({ button: "Finans & Kasa", screen: "finance-screen", settings: { pos_ip: "" }, modules: ["finance"] });
  ({ page, call } = screen);
});

after(() => screen?.close());

describe("the expenses tab", () => {
  test("starts empty, with zero cards and no category but the fallback one", async () => {
    await page.getByText("Henüz bir işlem kaydı bulunmuyor.").waitFor();
    await card("Toplam Gider").getByText("0,00 TL").waitFor();
    const form = await openForm();
    assert.deepEqual(await optionsOf(form.getByLabel("Kategori")), ["Diğer"]);
    await form.getByRole("button", { name: "VAZGEÇ" }).click();
    await form.waitFor({ state: "hidden" });
  });

  test("refuses an amount of zero and saves nothing", async () => {
    const form = await openForm();
    await form.getByLabel("Açıklama").fill("Boş gider");
    await form.getByLabel("Tutar (TL)").fill("0");
    await form.getByRole("button", { name: "GİDERİ KAYDET" }).click();
    await acknowledge(page, "Geçerli bir tutar giriniz.");
    assert.deepEqual(await call("get_expenses"), []);
    await form.getByRole("button", { name: "VAZGEÇ" }).click();
  });

  test("creates an expense on a chosen day, edits its amount and deletes it", async () => {
    const form = await openForm();
    await form.getByLabel("Açıklama").fill("Nisan ayı kira ödemesi");
    await form.getByLabel("Tutar (TL)").fill("1500");
    await form.getByLabel("Tarih").fill("2025-03-14");
    await form.getByRole("button", { name: "GİDERİ KAYDET" }).click();
    await acknowledgeText("Gider kaydı başarıyla oluşturuldu.");
    await form.waitFor({ state: "hidden" });

    const [saved] = await call("get_expenses");
    assert.equal(saved.date, "2025-03-14T00:00:00.000Z");
    assert.equal(saved.category, "Diğer");
    assert.equal(saved.amount, 1500);
    assert.equal(saved.branch_id, "main", "the default branch resolves to the first one");
    const row = rows().filter({ hasText: "Nisan ayı kira ödemesi" });
    await row.getByText("-1.500,00 TL").waitFor();
    await row.getByText(localText(saved.date)).waitFor();
    await card("Toplam Gider").getByText("1.500,00 TL").waitFor();
    await card("Net Kâr / Zarar").getByText("-1.500,00 TL").waitFor();

    await row.getByRole("button", { name: "Düzenle" }).click();
    const edit = page.getByRole("dialog", { name: "Gideri Düzenle" });
    assert.equal(await edit.getByLabel("Tarih").inputValue(), "2025-03-14");
    assert.equal(await edit.getByLabel("Tutar (TL)").inputValue(), "1500");
    await edit.getByLabel("Tutar (TL)").fill("1750.25");
    await edit.getByRole("button", { name: "DEĞİŞİKLİKLERİ KAYDET" }).click();
    await acknowledgeText("Gider kaydı başarıyla güncellendi.");
    await row.getByText("-1.750,25 TL").waitFor();
    const edited = await call("get_expenses");
    assert.equal(edited.length, 1);
    assert.equal(edited[0].id, saved.id);
    assert.equal(edited[0].amount, 1750.25);
    assert.equal(edited[0].date, saved.date);

    await row.getByRole("button", { name: "Sil" }).click();
    await page.getByText("Bu gider kaydı silinecek. Emin misiniz?").waitFor();
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await acknowledgeText("Gider kaydı silindi.");
    await page.getByText("Henüz bir işlem kaydı bulunmuyor.").waitFor();
    assert.deepEqual(await call("get_expenses"), []);
  });
});

describe("the expense categories", () => {
  test("a category added, renamed and deleted in the manager is what the form offers at once", async () => {
    await page.getByRole("button", { name: "KATEGORİLER" }).click();
    const manager = page.getByRole("dialog", { name: "Gider Kategorileri" });
    await manager.getByText("Henüz kategori tanımlanmamış.").waitFor();
    for (const name of ["Kira", "Fatura"]) {
      await manager.getByPlaceholder("Kategori adı...").fill(name);
      await manager.getByRole("button", { name: "EKLE" }).click();
      await acknowledgeText("Gider kategorisi kaydedildi.");
      await manager.getByTestId("expense-category").filter({ hasText: name }).waitFor();
    }
    assert.equal(await manager.getByPlaceholder("Kategori adı...").inputValue(), "");
    const stored = await call("get_expense_categories");
    assert.deepEqual(stored.map((c) => c.name), ["Kira", "Fatura"]);
    for (const c of stored) assert.match(c.id, /^[0-9a-z]{9}$/);
    assert.notEqual(stored[0].id, stored[1].id);

    await manager.getByRole("button", { name: "Kapat" }).click();
    let form = await openFormOffering(["Kira", "Fatura"]);
    assert.equal(await form.getByLabel("Kategori").inputValue(), "Kira", "a new expense takes the first category");
    await form.getByLabel("Kategori").selectOption("Fatura");
    await form.getByLabel("Açıklama").fill("Elektrik");
    await form.getByLabel("Tutar (TL)").fill("200");
    await form.getByRole("button", { name: "GİDERİ KAYDET" }).click();
    await acknowledgeText("Gider kaydı başarıyla oluşturuldu.");

    await page.getByRole("button", { name: "KATEGORİLER" }).click();
    const kira = manager.getByTestId("expense-category").filter({ hasText: "Kira" });
    await kira.getByRole("button", { name: "Düzenle" }).click();
    assert.equal(await manager.getByPlaceholder("Kategori adı...").inputValue(), "Kira");
    await manager.getByRole("button", { name: "VAZGEÇ" }).waitFor();
    await manager.getByPlaceholder("Kategori adı...").fill("Dükkan Kirası");
    await manager.getByRole("button", { name: "GÜNCELLE" }).click();
    await acknowledgeText("Gider kategorisi kaydedildi.");
    await manager.getByRole("button", { name: "EKLE" }).waitFor();
    await manager.getByTestId("expense-category").filter({ hasText: "Dükkan Kirası" }).waitFor();
    const renamed = await call("get_expense_categories");
    assert.equal(renamed.find((c) => c.name === "Dükkan Kirası")?.id, stored[0].id, "a rename keeps the id");

    await manager.getByTestId("expense-category").filter({ hasText: "Fatura" }).getByRole("button", { name: "Sil" }).click();
    await page.getByText('"Fatura" kategorisini silmek istediğinize emin misiniz?').waitFor();
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await acknowledgeText("Kategori silindi.");
    await manager.getByTestId("expense-category").filter({ hasText: "Fatura" }).waitFor({ state: "detached" });
    await manager.getByRole("button", { name: "Kapat" }).click();

    form = await openFormOffering(["Dükkan Kirası"]);
    await form.getByRole("button", { name: "VAZGEÇ" }).click();
    // The expense keeps the name it was saved with.
    await rows().filter({ hasText: "Elektrik" }).getByText("Fatura").waitFor();
    assert.equal((await call("get_expenses"))[0].category, "Fatura");

    // Its edit form still shows (and saves) that name rather than another one.
    await rows().filter({ hasText: "Elektrik" }).getByRole("button", { name: "Düzenle" }).click();
    const edit = page.getByRole("dialog", { name: "Gideri Düzenle" });
    assert.equal(await edit.getByLabel("Kategori").inputValue(), "Fatura");
    await edit.getByRole("button", { name: "VAZGEÇ" }).click();
  });
});

describe("the cash tab", () => {
  test("lists a sale and a collection as money in, an expense and a supplier payment as money out, with no row actions", async () => {
    await call("save_product", {
      product: { id: "", branch_id: "main", barcode: "8690000000059", name: "Simit", category_id: null, unit: "Adet", purchase_price: 5, sale_price: 10, tax_rate: 10, stock_quantity: 10, min_stock_level: 0, is_favorite: false, is_active: true, synced: false, updated_at: new Date().toISOString(), tare_weight: 0 },
    });
    const simit = (await call("get_products")).find((p) => p.name === "Simit");
    await call("complete_sale", {
      sale: { branch_id: "main", user_id: "admin", customer_id: null, total_amount: 30, discount_amount: 0, payment_method: "CASH", items: [{ product_id: simit.id, quantity: 3, unit_price: 10, tax_amount: 2.73, total_price: 30 }] },
    });
    await call("save_customer", { customer: { id: "", branch_id: "main", kind: "INDIVIDUAL", name: "Ayşe Demir", tax_id: "", phone: "", email: "", balance: 0, risk_limit: 0 } });
    const customer = (await call("get_customers")).find((c) => c.name === "Ayşe Demir");
    // The collection goes through the page's own command call, as the customer screen sends it.
    await page.evaluate(
      (customerId) => window.__tarnik_ipc.invoke("record_customer_payment", { entry: { id: "", customer_id: customerId, user_id: "admin", kind: "PAYMENT", amount: 120, notes: null, created_at: "" } }),
      customer.id,
    );
    await call("save_supplier", { s: { id: "", branch_id: "main", company_name: "Anadolu Gıda", contact_name: null, phone: null, balance: 0, category: null } });
    const supplier = (await call("get_suppliers"))[0];
    await call("record_supplier_payment", { entry: { id: "", supplier_id: supplier.id, user_id: "admin", kind: "PAYMENT", amount: 45.5, notes: "Mart ödemesi", created_at: "" } });

    await page.getByRole("tab", { name: "Günlük Kasa (İşlemler)" }).click();
    const sale = rows().filter({ hasText: "Satış" });
    await sale.getByText("+30,00 TL").waitFor();
    await sale.getByText("SALE", { exact: true }).waitFor();
    await sale.getByText("NAKİT", { exact: true }).waitFor();
    const collection = rows().filter({ hasText: "Müşteri Tahsilat" });
    await collection.getByText("+120,00 TL").waitFor();
    await collection.getByText("PAYMENT_IN", { exact: true }).waitFor();
    const payment = rows().filter({ hasText: "Tedarikçi Ödeme" });
    await payment.getByText("-45,50 TL").waitFor();
    await payment.getByText("Mart ödemesi").waitFor();
    const expense = rows().filter({ hasText: "Elektrik" });
    await expense.getByText("-200,00 TL").waitFor();
    await expense.getByText("EXPENSE", { exact: true }).waitFor();
    assert.equal(await rows().count(), 4);

    assert.match(await sale.getByText("+30,00 TL").getAttribute("class"), /text-emerald-500/);
    assert.match(await collection.getByText("+120,00 TL").getAttribute("class"), /text-emerald-500/);
    assert.match(await expense.getByText("-200,00 TL").getAttribute("class"), /text-red-500/);
    assert.match(await payment.getByText("-45,50 TL").getAttribute("class"), /text-red-500/);
    assert.equal(await page.getByRole("columnheader", { name: "İşlem" }).count(), 0);
    assert.equal(await rows().getByRole("button").count(), 0);

    // Today's sales against every expense: 30 - 200.
    await card("Satış Geliri (Bugün)").getByText("30,00 TL").waitFor();
    await card("Toplam Gider").getByText("200,00 TL").waitFor();
    await card("Net Kâr / Zarar").getByText("-170,00 TL").waitFor();

    // The cash book is searched in the store: the rows change once the answer is there.
    await page.getByPlaceholder("Ara (kategori, açıklama)...").fill("tahsilat");
    await waitUntil(async () => (await rows().count()) === 1);
    await rows().first().getByText("Müşteri Tahsilat").waitFor();
    await page.getByPlaceholder("Ara (kategori, açıklama)...").fill("yok böyle");
    await page.getByText("Arama sonucu bulunamadı.").waitFor();
    await page.getByPlaceholder("Ara (kategori, açıklama)...").fill("");

    // Back on the expenses tab only the expense is listed, with its actions.
    await page.getByRole("tab", { name: "Gider Takibi" }).click();
    await rows().filter({ hasText: "Elektrik" }).getByRole("button", { name: "Sil" }).waitFor();
    assert.equal(await rows().count(), 1);
  });
});
