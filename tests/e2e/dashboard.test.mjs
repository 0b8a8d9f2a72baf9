// The dashboard and the insights screen in Chromium against a fresh dev host with one sale of
// today.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { commandCaller, findUser, finishFirstRun, launchBrowser, openModule, openSignedInPage, startDevhost } from "./devhost.mjs";

let host;
let browser;
let call;
let admin;

before(async () => {
  host = await startDevhost();
  call = commandCaller(host);
  await finishFirstRun(call);
  admin = await findUser(call, "admin");
  await call("save_product", {
    product: { id: "", branch_id: "main", barcode: "8690000000059", name: "Simit", category_id: null, unit: "Adet", purchase_price: 5, sale_price: 10, tax_rate: 10, stock_quantity: 50, min_stock_level: 0, is_favorite: false, is_active: true, synced: false, updated_at: new Date().toISOString(), tare_weight: 0 },
  });
  const simit = (await call("get_products")).find((p) => p.name === "Simit");
  await call("complete_sale", {
    sale: { branch_id: "main", user_id: "admin", customer_id: null, total_amount: 120, discount_amount: 0, payment_method: "CREDIT_CARD", items: [{ product_id: simit.id, quantity: 12, unit_price: 10, tax_amount: 10.91, total_price: 120 }] },
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const card = (page, title) => page.getByTestId("figure-card").filter({ hasText: title });

describe("the figures", () => {
  test("the dashboard shows its amounts with the lira sign", async () => {
    const page = await openSignedInPage(browser, admin);
    await page.goto(host.pageUrl);
    await page.getByTestId("dashboard-screen").waitFor({ timeout: 30_000 });
    await card(page, "Bugünkü Ciro").getByText("₺120.00", { exact: true }).waitFor();
    await card(page, "Pazaryeri Satış").getByText("₺0.00", { exact: true }).waitFor();
    await card(page, "Toplam Alacak").getByText("₺0.00", { exact: true }).waitFor();
    const sale = page.getByTestId("recent-sale");
    await sale.getByText("₺120.00", { exact: true }).waitFor();
    await sale.getByText("KART", { exact: true }).waitFor();
    await page.close();
  });

  test("the forecast of the insights screen has no decimals", async () => {
    const page = await openSignedInPage(browser, admin);
    await openModule(page, host, "AI & Analiz", "insights-screen");
    // 120 × 1.24 = 148.8; the value reads "₺0" until the figures have loaded.
    const value = page.getByTestId("insights-screen").locator("div.rounded-3xl", { hasText: "Gelecek Hafta Tahmini" }).locator(".text-2xl");
    await value.filter({ hasText: /^₺1/ }).waitFor();
    assert.equal(await value.textContent(), "₺149");
    await page.close();
  });
});
