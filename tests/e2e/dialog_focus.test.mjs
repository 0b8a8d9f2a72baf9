// Where the focus ends when a screen's dialog closes, from the keyboard alone in Chromium against a
// fresh dev host: after Escape, the close button, a save that tells of its success in a toast or
// in a message box closed with Enter, and a deletion told in a message box. It ends on what opened
// the dialog, or, where that row is gone, on its list; never on the page's body, from where the
// next Tab would go to the sidebar.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { customerRecord, messageMark, openMessages, openScreen, toastShown, waitUntil } from "./devhost.mjs";

let screen;
let page;
let call;

before(async () => {
  screen = await openScreen({
    button: "Müşteri (CRM)",
    screen: "crm-screen",
    modules: ["finance"],
    settings: { pos_ip: "", business_sector: "AUTO" },
    seed: async (call) => {
      const kaya = await call("save_customer", { customer: customerRecord("Kaya Ticaret") });
      await call("save_customer", { customer: customerRecord("Silinecek Müşteri") });
      await call("save_expense", { expense: { id: "", branch_id: "main", category: "Diğer", amount: 750, description: "Eski dükkân kirası", date: "2025-01-02T00:00:00.000Z" } });
      for (const name of ["İçecekler", "Atıştırmalık"]) await call("save_category", { category: { id: "", name, color: "bg-blue-500", description: "" } });
      await call("save_service_category", { cat: { id: "", name: "Periyodik Bakım", sector: "AUTO" } });
      const [cat] = await call("get_service_categories", { sector: "AUTO" });
      const stamp = new Date().toISOString();
      await call("save_service_order", {
        order: { id: "", branch_id: "default_branch", customer_id: kaya, category_id: cat.id, device_info: '{"plate":"34 ABC 12"}', issue_description: "Yağ değişimi", solution_notes: null, status: "PENDING", estimated_cost: 0, final_cost: 0, created_at: stamp, updated_at: stamp },
      });
    },
  });
  ({ page, call } = screen);
});

after(() => screen?.close());

const SCREENS = {
  crm: ["Müşteri (CRM)", "crm-screen"],
  finance: ["Finans & Kasa", "finance-screen"],
  service: ["Servis & İş Emirleri", "service-screen"],
  stock: ["Stok & Envanter", "stock-screen"],
};

const customerRow = (name) => page.getByTestId("customer-row").filter({ hasText: name });
const focusedText = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent?.trim() ?? "");
// What has the focus, for a failure's text.
const focusedElement = () => page.evaluate(() => document.activeElement?.outerHTML.slice(0, 160) ?? "none");
const holds = (locator) => locator.evaluate((el) => el === document.activeElement || el.contains(document.activeElement));

async function toScreen(which) {
  const [button, id] = SCREENS[which];
  if (await page.getByTestId(id).isVisible()) return;
  await page.getByRole("button", { name: button }).click();
  await page.getByTestId(id).waitFor();
}

// Presses Tab until the focused control reads `text`.
async function tabTo(text) {
  for (let i = 0; i < 30; i++) {
    if ((await focusedText()) === text) return;
    await page.keyboard.press("Tab");
  }
  assert.fail(`Tab never reached ${text}`);
}

// Waits for the message box with `text` to show holding the focus, and closes it with Enter.
async function enterOnMessage(text) {
  const shown = openMessages(page).filter({ hasText: text });
  await shown.waitFor();
  await waitUntil(() => page.evaluate(() => document.activeElement?.closest(".swal2-popup:not(.swal2-hide)") != null));
  await page.keyboard.press("Enter");
  await shown.waitFor({ state: "detached" });
}

// Opens with Enter on the focused opener.
const byEnter = async (opener) => {
  await opener.focus();
  await page.keyboard.press("Enter");
};

// way, screen, the opener, how it opens, the dialog's name (none: the deletion's question is the
// dialog), how it is closed, and what must hold the focus afterwards (the opener when not given).
const CASES = [
  ["Escape", "crm", () => page.getByRole("button", { name: "Yeni Müşteri Ekle" }), byEnter, "Yeni Müşteri Kaydı", async () => page.keyboard.press("Escape")],
  [
    "the close button",
    "crm",
    () => customerRow("Kaya Ticaret").getByRole("button", { name: "Cari Hareketler" }),
    byEnter,
    "Kaya Ticaret Cari Hareket Kayıtları",
    async () => {
      await tabTo("Kapat");
      await page.keyboard.press("Enter");
    },
  ],
  [
    "a save with a toast",
    "service",
    // The cashier clicks the order's row, inside the list, which takes the focus.
    () => page.getByTestId("service-row").filter({ hasText: "34 ABC 12" }),
    async (row) => row.click(),
    "İş Emri Düzenle",
    async (dialog) => {
      await dialog.getByLabel("Tahmini Maliyet").fill("450");
      const mark = await messageMark(page);
      await page.keyboard.press("Enter");
      await toastShown(page, mark, "İş emri güncellendi.");
    },
    () => page.getByRole("table", { name: "İş Emirleri" }),
  ],
  [
    "a save with a message box, then Enter (the customer form)",
    "crm",
    () => page.getByRole("button", { name: "Yeni Müşteri Ekle" }),
    byEnter,
    "Yeni Müşteri Kaydı",
    async (dialog) => {
      await dialog.getByLabel("Ad Soyad").fill("Deniz Kırtasiye");
      await page.keyboard.press("Enter");
      await enterOnMessage("Deniz Kırtasiye başarıyla sisteme eklendi/güncellendi.");
    },
  ],
  [
    "a save with a message box, then Enter (the customer payment)",
    "crm",
    () => customerRow("Kaya Ticaret").getByRole("button", { name: "Tahsilat / Ödeme" }),
    byEnter,
    "Tahsilat / Ödeme Girişi",
    async (dialog) => {
      await dialog.getByLabel("İşlem Tutarı (₺)").fill("125");
      await page.keyboard.press("Enter");
      await enterOnMessage("Tahsilat/Ödeme kaydı başarıyla oluşturuldu.");
    },
  ],
  [
    "a save with a message box, then Enter (the expense form)",
    "finance",
    () => page.getByRole("button", { name: "GİDER EKLE" }),
    byEnter,
    "Gider Ekle",
    async (dialog) => {
      await dialog.getByLabel("Açıklama").fill("Kırtasiye alımı");
      await dialog.getByLabel("Tutar (TL)").fill("80");
      await page.keyboard.press("Enter");
      await enterOnMessage("Gider kaydı başarıyla oluşturuldu.");
    },
  ],
  [
    "a deletion (a customer)",
    "crm",
    () => customerRow("Silinecek Müşteri").getByRole("button", { name: "Sil", exact: true }),
    byEnter,
    null,
    async () => {
      await enterOnMessage("isimli müşteriyi ve tüm cari geçmişini silmek istediğinize emin misiniz?");
      await enterOnMessage("Müşteri kaydı silindi.");
      await customerRow("Silinecek Müşteri").waitFor({ state: "detached" });
    },
    () => page.getByRole("table", { name: "Müşteriler" }),
  ],
  [
    "a deletion (an expense)",
    "finance",
    () => page.getByTestId("finance-row").filter({ hasText: "Eski dükkân kirası" }).getByRole("button", { name: "Sil" }),
    byEnter,
    null,
    async () => {
      await enterOnMessage("Bu gider kaydı silinecek. Emin misiniz?");
      await enterOnMessage("Gider kaydı silindi.");
      await page.getByTestId("finance-row").filter({ hasText: "Eski dükkân kirası" }).waitFor({ state: "detached" });
    },
    () => page.getByRole("table", { name: "Gider Takibi" }),
  ],
  [
    "a deletion told in a toast (a service order)",
    "service",
    () => page.getByTestId("service-row").filter({ hasText: "34 ABC 12" }).getByRole("button", { name: "Kaydı Sil" }),
    byEnter,
    null,
    async () => {
      const mark = await messageMark(page);
      await enterOnMessage("Bu servis kaydı kalıcı olarak silinecektir. Emin misiniz?");
      await toastShown(page, mark, "Servis kaydı silindi.");
      await page.getByTestId("service-row").waitFor({ state: "detached" });
    },
    () => page.getByRole("table", { name: "İş Emirleri" }),
  ],
];

describe("the focus after a dialog closes", () => {
  for (const [way, where, opener, open, name, close, expected] of CASES) {
    test(`${way}: on ${expected ? "the list" : "the opener"}`, async () => {
      await toScreen(where);
      const from = opener();
      await open(from);
      const dialog = name ? page.getByRole("dialog", { name }) : null;
      await dialog?.waitFor();
      await close(dialog);
      await dialog?.waitFor({ state: "detached" });
      const target = (expected ?? opener)();
      await waitUntil(() => holds(target)).catch(async () => assert.fail(`the focus is on ${await focusedElement()}`));
    });
  }

  test("a deletion in the category dialog: on the category list, inside the dialog", async () => {
    await toScreen("stock");
    await byEnter(page.getByRole("button", { name: "Kategoriler" }));
    const dialog = page.getByRole("dialog", { name: "Kategoriler" });
    const list = dialog.getByRole("list");
    await list.getByText("Atıştırmalık").waitFor();
    await byEnter(list.getByRole("listitem").filter({ hasText: "İçecekler" }).getByRole("button", { name: "Sil" }));
    await enterOnMessage("isimli kategoriyi silmek istediğinize emin misiniz?");
    await enterOnMessage("Kategori silindi.");
    await list.getByText("İçecekler").waitFor({ state: "detached" });
    await waitUntil(() => holds(list)).catch(async () => assert.fail(`the focus is on ${await focusedElement()}`));
    // The dialog keeps the keys: Escape closes it and gives the focus back to its opener.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await waitUntil(() => holds(page.getByRole("button", { name: "Kategoriler" })));
  });
});
