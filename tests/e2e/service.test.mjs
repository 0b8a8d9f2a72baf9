// The service desk in Chromium against a fresh dev host of a car workshop: categories managed,
// an order refused without a category and then created, taken through its statuses, a cancelled
// order kept out of the filters, a category in use kept, and an order deleted.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { messageClosed, messageMark, openMessages, openScreen, toastShown } from "./devhost.mjs";

let screen;
let page;
let call;
let customerId;

// Closes a message dialog after checking its title and text, so the next click reaches the page.
async function acknowledge(title, text) {
  const popup = openMessages(page);
  await popup.locator(".swal2-title", { hasText: title }).waitFor();
  await popup.locator(".swal2-html-container", { hasText: text }).waitFor();
  await popup.getByRole("button", { name: "Tamam" }).click();
  await messageClosed(page);
}

async function confirm(text) {
  await page.getByText(text, { exact: true }).waitFor();
  await page.getByRole("button", { name: "Evet, Sil" }).click();
}

// The three counters in their order: pending, in repair, delivered.
async function waitCounters(expected) {
  const read = () => [...document.querySelectorAll('[data-testid="counter-value"]')].map((e) => e.textContent.trim()).join(",");
  try {
    await page.waitForFunction((want) => [...document.querySelectorAll('[data-testid="counter-value"]')].map((e) => e.textContent.trim()).join(",") === want, expected.join(","), { timeout: 30_000 });
  } catch {
    assert.deepEqual((await page.evaluate(read)).split(","), expected);
  }
}

const rows = () => page.getByTestId("service-row");
const categories = () => call("get_service_categories", { sector: "AUTO" });

before(async () => {
  screen = await openScreen({
    button: "Servis & İş Emirleri",
    screen: "service-screen",
    settings: { business_sector: "AUTO" },
    seed: async (call) => {
      customerId = await call("save_customer", {
        customer: { id: "", branch_id: "main", kind: "INDIVIDUAL", name: "Ayşe Demir", tax_id: "", phone: "", email: "", balance: 0, risk_limit: 0 },
      });
    },
  });
  ({ page, call } = screen);
  await page.getByText("AUTO SEKTÖRÜ GÖRÜNÜMÜ").waitFor();
  await page.getByText("HERHANGİ BİR KAYIT YOK").waitFor();
});

after(() => screen?.close());

describe("the service categories", () => {
  test("are added with a random id, renamed under the same id and deleted", async () => {
    await page.getByRole("button", { name: "KATEGORİLER" }).click();
    const dlg = page.getByRole("dialog", { name: "Servis Kategorileri (AUTO)" });
    await dlg.getByText("Henüz kategori tanımlanmamış.").waitFor();
    await dlg.getByPlaceholder("Kategori adı...").fill("Periyodik Bakım");
    await dlg.getByRole("button", { name: "EKLE" }).click();
    await acknowledge("Başarılı", "Servis kategorisi kaydedildi.");
    await dlg.getByTestId("service-category").filter({ hasText: "Periyodik Bakım" }).waitFor();
    const [added] = await categories();
    assert.match(added.id, /^[0-9a-z]{9}$/);
    assert.deepEqual({ name: added.name, sector: added.sector }, { name: "Periyodik Bakım", sector: "AUTO" });

    await dlg.getByTestId("service-category").filter({ hasText: "Periyodik Bakım" }).getByRole("button", { name: "Düzenle" }).click();
    assert.equal(await dlg.getByPlaceholder("Kategori adı...").inputValue(), "Periyodik Bakım");
    await dlg.getByRole("button", { name: "VAZGEÇ" }).waitFor();
    await dlg.getByPlaceholder("Kategori adı...").fill("Genel Bakım");
    await dlg.getByRole("button", { name: "GÜNCELLE" }).click();
    await acknowledge("Başarılı", "Servis kategorisi kaydedildi.");
    await dlg.getByTestId("service-category").filter({ hasText: "Genel Bakım" }).waitFor();
    assert.equal(await dlg.getByRole("button", { name: "VAZGEÇ" }).count(), 0);
    assert.deepEqual(await categories(), [{ id: added.id, name: "Genel Bakım", sector: "AUTO" }]);

    await dlg.getByPlaceholder("Kategori adı...").fill("Lastik");
    await dlg.getByRole("button", { name: "EKLE" }).click();
    await acknowledge("Başarılı", "Servis kategorisi kaydedildi.");
    await dlg.getByTestId("service-category").filter({ hasText: "Lastik" }).getByRole("button", { name: "Sil" }).click();
    await confirm('"Lastik" kategorisini silmek istediğinize emin misiniz? Bu kategorideki iş emirleri kategorisiz kalabilir.');
    await acknowledge("Başarılı", "Kategori silindi.");
    await dlg.getByTestId("service-category").filter({ hasText: "Lastik" }).waitFor({ state: "detached" });
    assert.deepEqual((await categories()).map((c) => c.name), ["Genel Bakım"]);
    await dlg.getByRole("button", { name: "Kapat" }).click();
  });
});

describe("the service orders", () => {
  test("a new order without a category is refused by the foreign key and the form keeps what was typed; with one it is created and listed first", async () => {
    await page.getByRole("button", { name: "YENİ SERVİS KAYDI" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Servis Kaydı" });
    await form.getByText("AUTO AYARINDA FORMLAR YÜKLENDİ").waitFor();
    await form.getByLabel("Müşteri Seçimi").selectOption({ label: "Ayşe Demir" });
    await form.getByLabel("Plaka No").fill("34 ABC 123");
    await form.getByLabel("Tahmini Maliyet").fill("1500");
    await form.getByLabel("Müşteri Şikayeti").fill("Frenden ses geliyor");
    await form.getByRole("button", { name: "KAYDET VE OLUŞTUR" }).click();
    await acknowledge("Hata", "FOREIGN KEY constraint failed");
    await form.waitFor();
    assert.equal(await form.getByLabel("Plaka No").inputValue(), "34 ABC 123");
    assert.deepEqual(await call("get_service_orders"), []);

    await form.getByRole("button", { name: "Genel Bakım" }).click();
    const mark = await messageMark(page);
    await form.getByRole("button", { name: "KAYDET VE OLUŞTUR" }).click();
    await toastShown(page, mark, "Yeni iş emri oluşturuldu.");
    await form.waitFor({ state: "detached" });
    const [saved] = await call("get_service_orders");
    assert.equal(saved.device_info, '{"brand":"","model":"","serial":"","plate":"34 ABC 123","km":"","chassis":"","device_type":"","password":""}');
    assert.equal(saved.customer_id, customerId);
    assert.equal(saved.branch_id, "main");
    assert.equal(saved.status, "PENDING");
    assert.equal(saved.estimated_cost, 1500);
    const first = rows().first();
    await first.getByText("# " + saved.id.slice(-8).toUpperCase()).waitFor();
    await first.getByText("34 ABC 123").waitFor();
    await first.getByText("Ayşe Demir").waitFor();
    await first.getByText("₺1500.00").waitFor();
    await first.getByText("İŞLEM BEKLİYOR").waitFor();
    await waitCounters(["1", "0", "0"]);
  });

  test("an order goes from pending through repair to delivered and the counters follow", async () => {
    const before = (await call("get_service_orders"))[0];
    for (const [label, badge, expected] of [
      ["ONARILIYOR", "ONARIM SÜRÜYOR", ["0", "1", "0"]],
      ["TAMAMLANDI", "TESLİM EDİLDİ", ["0", "0", "1"]],
    ]) {
      await rows().filter({ hasText: "34 ABC 123" }).getByText("Ayşe Demir").click();
      const form = page.getByRole("dialog", { name: "İş Emri Düzenle" });
      assert.equal(await form.getByLabel("Plaka No").inputValue(), "34 ABC 123");
      await form.getByLabel("Durum").selectOption({ label });
      const mark = await messageMark(page);
      await form.getByRole("button", { name: "GÜNCELLE" }).click();
      await toastShown(page, mark, "İş emri güncellendi.");
      await form.waitFor({ state: "detached" });
      await rows().filter({ hasText: "34 ABC 123" }).getByText(badge).waitFor();
      await waitCounters(expected);
    }
    const after = await call("get_service_orders");
    assert.equal(after.length, 1);
    assert.equal(after[0].id, before.id);
    assert.equal(after[0].created_at, before.created_at);
    assert.equal(after[0].status, "COMPLETED");
    assert.equal(after[0].device_info, before.device_info);
  });

  test("a cancelled order is in no counter and shows only under Tümü with its badge", async () => {
    const [cat] = await categories();
    const stamp = new Date(Date.now() - 60_000).toISOString();
    await call("save_service_order", {
      order: { id: "", branch_id: "default_branch", customer_id: customerId, category_id: cat.id, device_info: '{"plate":"06 XYZ 42"}', issue_description: "Vazgeçti", solution_notes: null, status: "CANCELLED", estimated_cost: 0, final_cost: 0, created_at: stamp, updated_at: stamp },
    });
    await page.getByRole("button", { name: "Yenile" }).click();
    await rows().filter({ hasText: "06 XYZ 42" }).getByText("İPTAL EDİLDİ").waitFor();
    await waitCounters(["0", "0", "1"]);
    for (const filter of ["Bekleyen", "Onarılıyor", "Tamamlanan"]) {
      await page.getByRole("button", { name: filter, exact: true }).click();
      await page.waitForFunction(() => !document.body.innerText.includes("06 XYZ 42"));
    }
    await page.getByRole("button", { name: "Tümü", exact: true }).click();
    await rows().filter({ hasText: "06 XYZ 42" }).waitFor();
    assert.equal(await rows().count(), 2);
  });

  test("the search finds an order by its plate or number and keeps the counters", async () => {
    const search = page.getByPlaceholder("İş emri no, müşteri, plaka veya cihaz seri no ara...");
    await search.fill("06 xyz");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="service-row"]').length === 1);
    await rows().getByText("06 XYZ 42").waitFor();
    await waitCounters(["0", "0", "1"]);
    await search.fill("yok-böyle-bir-şey");
    await page.getByText("Arama kriterlerinize uygun iş emri bulunamadı.").waitFor();
    await search.fill("");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="service-row"]').length === 2);
  });

  test("a category that an order uses cannot be deleted and stays in the list", async () => {
    await page.getByRole("button", { name: "KATEGORİLER" }).click();
    const dlg = page.getByRole("dialog", { name: "Servis Kategorileri (AUTO)" });
    await dlg.getByTestId("service-category").filter({ hasText: "Genel Bakım" }).getByRole("button", { name: "Sil" }).click();
    await confirm('"Genel Bakım" kategorisini silmek istediğinize emin misiniz? Bu kategorideki iş emirleri kategorisiz kalabilir.');
    await acknowledge("Hata", "FOREIGN KEY constraint failed");
    await dlg.getByTestId("service-category").filter({ hasText: "Genel Bakım" }).waitFor();
    assert.equal((await categories()).length, 1);
    await dlg.getByRole("button", { name: "Kapat" }).click();
  });

  test("deleting an order after the question removes it from the list, without opening it", async () => {
    const mark = await messageMark(page);
    await rows().filter({ hasText: "06 XYZ 42" }).getByRole("button", { name: "Kaydı Sil" }).click();
    await confirm("Bu servis kaydı kalıcı olarak silinecektir. Emin misiniz?");
    await toastShown(page, mark, "Servis kaydı silindi.");
    await rows().filter({ hasText: "06 XYZ 42" }).waitFor({ state: "detached" });
    assert.equal(await page.getByRole("dialog", { name: "İş Emri Düzenle" }).count(), 0);
    const left = await call("get_service_orders");
    assert.deepEqual(left.map((o) => o.status), ["COMPLETED"]);
  });
});
