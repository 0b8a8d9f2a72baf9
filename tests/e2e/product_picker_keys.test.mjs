// The product choice of the stock screen's shelf-label and transfer dialogs, driven by the
// keyboard alone in Chromium: typing narrows the list, the arrow keys move the active option
// (scrolled into view in the drawn list), Enter chooses it without sending the dialog's form, and
// the dialog's own submit then sends what was chosen.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openMessages, openScreen, productRecord } from "./devhost.mjs";

let screen;
let page;
// The commands the page sent, in order, with their arguments.
const sent = [];

const TEAS = Array.from({ length: 40 }, (_, i) => `Çay Çeşidi ${String(i + 1).padStart(2, "0")}`);

before(async () => {
  screen = await openScreen({
    button: "Stok & Envanter",
    screen: "stock-screen",
    settings: { pos_ip: "" },
    seed: async (call) => {
      await call("save_branch", { b: { id: "", company_id: "default", name: "Kadıköy Şube", address: null, phone: null } });
      for (const name of TEAS) await call("save_product", { product: productRecord({ name, stock_quantity: 10 }) });
      await call("save_product", { product: productRecord({ name: "Simit", sale_price: 12.5, barcode: "8690000000042" }) });
    },
  });
  ({ page } = screen);
  page.on("request", (r) => {
    if (r.method() === "POST" && new URL(r.url()).pathname === "/__ipc") sent.push(JSON.parse(r.postData()));
  });
});

after(() => screen?.close());

// Opens a dialog from its button with Enter; answers the dialog.
async function openByKey(button, title) {
  await page.getByRole("button", { name: button }).focus();
  await page.keyboard.press("Enter");
  const dialog = page.getByRole("dialog", { name: title });
  await dialog.waitFor();
  return dialog;
}

// The option that the search field names as active: drawn, and shown inside the list's box.
async function activeOption(dialog, field) {
  const id = await field.getAttribute("aria-activedescendant");
  assert.ok(id, "an option is active");
  const option = dialog.locator(`[id="${id}"]`);
  assert.equal(await option.getAttribute("role"), "option");
  const [box, list] = [await option.boundingBox(), await dialog.getByRole("listbox").boundingBox()];
  assert.ok(box.y >= list.y - 0.5 && box.y + box.height <= list.y + list.height + 0.5, `the active option shows in the list: ${JSON.stringify({ box, list })}`);
  return option;
}

describe("the stock dialogs' product choice without a mouse", () => {
  test("transfer: typed, walked down past the list's fold, chosen with Enter without sending; then Enter in the quantity sends it", async () => {
    const dialog = await openByKey("Şubeye Gönder", "Şubeler Arası Transfer");
    // The rest of the form first, so that a form sent by the choice's Enter would go through.
    // The branches come after the dialog opens: on a loaded machine an arrow before them moves nothing.
    await dialog.getByLabel("Hedef Şube").locator("option", { hasText: "Kadıköy Şube" }).waitFor({ state: "attached" });
    await dialog.getByLabel("Hedef Şube").focus();
    await page.keyboard.press("ArrowDown");
    assert.equal(await dialog.getByLabel("Hedef Şube").evaluate((el) => el.selectedOptions[0].text), "Kadıköy Şube");
    await dialog.getByLabel("Miktar").focus();
    await page.keyboard.press("ControlOrMeta+A");
    await page.keyboard.type("3");

    const field = dialog.getByRole("combobox", { name: "Transfer Edilecek Ürün" });
    await field.focus();
    await page.keyboard.type("çay");
    await dialog.getByRole("option", { name: "Simit (100 Adet)" }).waitFor({ state: "detached" });
    assert.equal(await (await activeOption(dialog, field)).textContent(), "Çay Çeşidi 01 (10 Adet)");
    for (let i = 0; i < 24; i++) await page.keyboard.press("ArrowDown");
    await dialog.getByRole("option", { name: "Çay Çeşidi 25 (10 Adet)" }).waitFor();
    assert.equal(await (await activeOption(dialog, field)).textContent(), "Çay Çeşidi 25 (10 Adet)");

    await page.keyboard.press("Enter");
    await dialog.getByTestId("product-choice").getByText("Çay Çeşidi 25 (10 Adet)", { exact: true }).waitFor();
    const chosen = await activeOption(dialog, field);
    assert.equal(await chosen.getAttribute("aria-selected"), "true");
    assert.equal(await dialog.getByRole("listbox").getByRole("option", { selected: true }).count(), 1);

    await dialog.getByLabel("Miktar").focus();
    await page.keyboard.press("Enter");
    const done = openMessages(page).filter({ hasText: "Ürün başarıyla diğer şubeye transfer edildi." });
    await done.waitFor();
    await page.keyboard.press("Enter");
    await done.waitFor({ state: "detached" });
    await dialog.waitFor({ state: "detached" });

    // One transfer only, the one the quantity's Enter sent, of the product chosen by keys.
    const transfers = sent.filter((c) => c.cmd === "transfer_stock");
    assert.equal(transfers.length, 1);
    const products = await screen.call("get_products");
    assert.equal(products.find((p) => p.id === transfers[0].args.transfer.product_id)?.name, "Çay Çeşidi 25");
    assert.equal(transfers[0].args.transfer.quantity, 3);
  });

  test("shelf label: Enter on the product found previews it, Enter on the empty entry takes the choice back", async () => {
    const dialog = await openByKey("RAF ETİKETİ YAZDIR", "Raf Etiketi Yazdır");
    const field = dialog.getByRole("combobox", { name: "Ürün Seçin" });
    const print = dialog.getByRole("button", { name: "ETİKETİ YAZDIR (40x30mm)" });
    await field.focus();
    assert.equal(await (await activeOption(dialog, field)).textContent(), "Ürün Seçiniz...");
    await page.keyboard.type("sim");
    await page.keyboard.press("Enter");
    await dialog.getByTestId("label-preview").getByText("₺12.50").waitFor();
    assert.equal(await print.isDisabled(), false);

    await page.keyboard.press("ArrowUp");
    assert.equal(await (await activeOption(dialog, field)).textContent(), "Ürün Seçiniz...");
    await page.keyboard.press("Enter");
    await dialog.getByTestId("label-preview").waitFor({ state: "detached" });
    assert.equal(await print.isDisabled(), true);

    await dialog.getByRole("button", { name: "Vazgeç" }).focus();
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
  });
});
