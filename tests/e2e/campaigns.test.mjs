// The campaign screen in Chromium against a fresh dev host: the form's refusals, campaigns
// created, switched between the active and the passive section, edited and deleted.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { acknowledge, openScreen } from "./devhost.mjs";

let screen;
let page;
let call;

// Closes a message dialog.
const acknowledgeText = (text) => acknowledge(page, text);

// Submits the form and expects the refusal, then closes its message.
async function refused(form, text) {
  await form.getByRole("button", { name: "KAYDET VE YAYINLA" }).click();
  await acknowledgeText(text);
}

const section = (name) => page.getByRole("region", { name });
const cardOf = (title) => page.getByTestId("campaign-card").filter({ hasText: title });

async function counts() {
  const read = async (title) => Number(await page.getByTestId("campaign-count").filter({ hasText: title }).getByTestId("campaign-count-value").textContent());
  return { active: await read("Aktif Kampanya"), passive: await read("Pasif Kampanya"), total: await read("Toplam Kampanya") };
}

async function campaignTitled(title) {
  return (await call("get_campaigns")).find((c) => c.title === title);
}

const day = (d) => d.toISOString().slice(0, 10);
const shortDate = (iso) => new Date(iso).toLocaleDateString("tr-TR");

before(async () => {
  screen = await openScreen({ button: "Kampanyalar", exact: true, screen: "campaigns-screen", settings: { pos_ip: "" }, modules: ["campaigns"] });
  ({ page, call } = screen);
});

after(() => screen?.close());

describe("the campaign form", () => {
  test("refuses a blank title, then a value of zero, then an end before the start, and saves nothing", async () => {
    await page.getByText("Henüz kampanya yok").waitFor();
    assert.deepEqual(await counts(), { active: 0, passive: 0, total: 0 });
    const opening = new Date();
    await page.getByRole("button", { name: "İlk Kampanyayı Oluştur" }).click();
    const form = page.getByRole("dialog", { name: "Yeni Kampanya Oluştur" });
    // The page takes its day as the form opens: today in UTC, from a moment between the press
    // and the read, and the end 720 hours after that same moment.
    const start = await form.getByLabel("Başlangıç").inputValue();
    const read = new Date();
    assert.ok([day(opening), day(read)].includes(start), `${start} is not today`);
    assert.equal(await form.getByLabel("Bitiş").inputValue(), day(new Date(Date.parse(start + "T00:00:00.000Z") + 720 * 3600 * 1000)));

    await form.getByLabel("Kampanya Başlığı").fill("   ");
    await form.getByLabel("İndirim Oranı (%)").fill("0");
    await form.getByLabel("Bitiş").fill("2025-06-09");
    await form.getByLabel("Başlangıç").fill("2025-06-10");
    await refused(form, "Kampanya başlığı boş bırakılamaz.");
    await form.getByLabel("Kampanya Başlığı").fill("Yaz Sonu İndirimi");
    await refused(form, "Geçerli bir değer giriniz.");
    await form.getByLabel("İndirim Oranı (%)").fill("15");
    await refused(form, "Bitiş tarihi başlangıçtan önce olamaz.");
    assert.deepEqual(await call("get_campaigns"), []);
    await form.getByRole("button", { name: "VAZGEÇ" }).click();
    await form.waitFor({ state: "hidden" });
  });
});

describe("the campaign list", () => {
  test("creates a discount ending on its start day and a passive coupon, each in its section", async () => {
    await page.getByRole("button", { name: "YENİ KAMPANYA" }).click();
    let form = page.getByRole("dialog", { name: "Yeni Kampanya Oluştur" });
    await form.getByLabel("Kampanya Başlığı").fill("Yaz Sonu İndirimi");
    await form.getByLabel("İndirim Oranı (%)").fill("15");
    await form.getByLabel("Başlangıç").fill("2025-06-10");
    await form.getByLabel("Bitiş").fill("2025-06-10");
    await form.getByRole("button", { name: "KAYDET VE YAYINLA" }).click();
    await acknowledgeText("Kampanya oluşturuldu ve yayınlandı.");
    await form.waitFor({ state: "hidden" });

    const discount = await campaignTitled("Yaz Sonu İndirimi");
    assert.deepEqual(
      { kind: discount.kind, value: discount.value, start: discount.start_date, end: discount.end_date, active: discount.is_active, description: discount.description },
      { kind: "DISCOUNT", value: 15, start: "2025-06-10T00:00:00.000Z", end: "2025-06-10T00:00:00.000Z", active: true, description: "" },
    );
    const card = section("Aktif Kampanyalar").getByTestId("campaign-card").filter({ hasText: "Yaz Sonu İndirimi" });
    await card.getByText("%15 İndirim").waitFor();
    await card.getByText("YAYINDA").waitFor();
    await card.getByText("Son: " + shortDate(discount.end_date)).waitFor();
    await section("Pasif Kampanyalar").getByText("Pasif kampanya yok.").waitFor();

    await page.getByRole("button", { name: "YENİ KAMPANYA" }).click();
    form = page.getByRole("dialog", { name: "Yeni Kampanya Oluştur" });
    await form.getByLabel("Kampanya Başlığı").fill("Hoş Geldin Kuponu");
    await form.getByRole("button", { name: "Kupon", exact: true }).click();
    await form.getByLabel("Kupon Değeri (TL)").fill("50");
    const status = form.getByRole("switch", { name: "Durum" });
    await status.getByText("Yayında").waitFor();
    await status.click();
    await status.getByText("Pasif").waitFor();
    await form.getByLabel("Açıklama (isteğe bağlı)").fill("Yeni üyelere özel");
    await form.getByRole("button", { name: "KAYDET VE YAYINLA" }).click();
    await acknowledgeText("Kampanya oluşturuldu ve yayınlandı.");

    const coupon = section("Pasif Kampanyalar").getByTestId("campaign-card").filter({ hasText: "Hoş Geldin Kuponu" });
    await coupon.getByText("50 TL Kupon").waitFor();
    await coupon.getByText("PASİF").waitFor();
    await coupon.getByText("Yeni üyelere özel").waitFor();
    assert.deepEqual(await counts(), { active: 1, passive: 1, total: 2 });
  });

  test("switching moves a card between the sections and changes the counts, keeping its other fields", async () => {
    const before = await campaignTitled("Yaz Sonu İndirimi");
    await cardOf("Yaz Sonu İndirimi").getByRole("button", { name: "Pasife Al" }).click();
    await section("Pasif Kampanyalar").getByTestId("campaign-card").filter({ hasText: "Yaz Sonu İndirimi" }).getByText("PASİF").waitFor();
    await section("Aktif Kampanyalar").getByText("Aktif kampanya yok.").waitFor();
    assert.deepEqual(await counts(), { active: 0, passive: 2, total: 2 });
    assert.deepEqual(await campaignTitled("Yaz Sonu İndirimi"), { ...before, is_active: false });

    await cardOf("Hoş Geldin Kuponu").getByRole("button", { name: "Yayınla" }).click();
    await section("Aktif Kampanyalar").getByTestId("campaign-card").filter({ hasText: "Hoş Geldin Kuponu" }).getByText("YAYINDA").waitFor();
    assert.deepEqual(await counts(), { active: 1, passive: 1, total: 2 });
  });

  test("edits a campaign in place and shows its new value", async () => {
    const before = await campaignTitled("Hoş Geldin Kuponu");
    await cardOf("Hoş Geldin Kuponu").getByRole("button", { name: "Düzenle" }).click();
    const form = page.getByRole("dialog", { name: "Kampanyayı Düzenle" });
    assert.equal(await form.getByLabel("Kupon Değeri (TL)").inputValue(), "50");
    assert.equal(await form.getByRole("button", { name: "Kupon", exact: true }).getAttribute("aria-pressed"), "true");
    assert.equal(await form.getByLabel("Başlangıç").inputValue(), before.start_date.slice(0, 10));
    await form.getByLabel("Kampanya Başlığı").fill("Hoş Geldin Kuponu Plus");
    await form.getByLabel("Kupon Değeri (TL)").fill("75");
    await form.getByRole("button", { name: "KAYDET VE YAYINLA" }).click();
    await acknowledgeText("Kampanya güncellendi.");
    await cardOf("Hoş Geldin Kuponu Plus").getByText("75 TL Kupon").waitFor();
    const after = await campaignTitled("Hoş Geldin Kuponu Plus");
    assert.equal(after.id, before.id);
    assert.equal(after.value, 75);
    assert.equal(after.is_active, true);
    assert.equal((await call("get_campaigns")).length, 2);
  });

  test("a campaign of an unknown kind shows its kind as label and its value in points", async () => {
    await call("save_campaign", { c: { id: "", title: "Eski Kampanya", description: null, kind: "FOO", value: 7, start_date: "2025-01-01T00:00:00.000Z", end_date: "2025-02-01T00:00:00.000Z", is_active: true } });
    // The screen loads when it opens.
    await page.getByRole("button", { name: "Genel Bakış" }).click();
    await page.getByRole("button", { name: "Kampanyalar", exact: true }).click();
    const card = cardOf("Eski Kampanya");
    await card.getByText("7 Puan").waitFor();
    await card.getByText("FOO", { exact: true }).waitFor();
  });

  test("deletes a campaign after the question", async () => {
    await cardOf("Yaz Sonu İndirimi").getByRole("button", { name: "Sil" }).click();
    await page.getByText('"Yaz Sonu İndirimi" kampanyası silinecek. Emin misiniz?').waitFor();
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await acknowledgeText("Kampanya silindi.");
    await cardOf("Yaz Sonu İndirimi").waitFor({ state: "detached" });
    assert.deepEqual(await counts(), { active: 2, passive: 0, total: 2 });
    assert.equal(await campaignTitled("Yaz Sonu İndirimi"), undefined);
  });
});
