// Takes the documentation screenshots of the counter, stock and dashboard screens in both
// themes: TARNIK_DEVHOST=... node tests/e2e/screenshots.mjs [out-dir, default docs/]
import { join } from "node:path";
import { commandCaller, findUser, finishFirstRun, launchBrowser, openSignedInPage, startDevhost } from "./devhost.mjs";

const out = process.argv[2] ?? join(import.meta.dirname, "..", "..", "docs");
const host = await startDevhost();
const call = commandCaller(host);

try {
  await finishFirstRun(call, { settings: { pos_ip: "" } });
  const categories = await call("get_categories");
  const goods = [
    ["Filtre Kahve 250 g", "8690000000011", 145.5, "Adet", 24, 0],
    ["Simit", "8690000000028", 12.25, "Adet", 80, 0],
    ["Beyaz Peynir", "2000000000015", 320, "Kg", 4.35, 1],
    ["Ayran 300 ml", "8690000000042", 17.5, "Adet", 3, 1],
    ["Türk Kahvesi 100 g", "8690000000059", 62, "Adet", 40, 0],
    ["Domates", "2000000000022", 34.9, "Kg", 18.2, 2],
    ["Zeytinyağı 1 L", "8690000000066", 389, "Adet", 12, 3],
    ["Çikolata Bitter", "8690000000073", 49.75, "Adet", 2, 2],
  ];
  for (const [i, [name, barcode, price, unit, stock, cat]] of goods.entries()) {
    await call("save_product", {
      product: {
        id: "", branch_id: "main", barcode, name, category_id: categories[cat % categories.length]?.id ?? null, unit,
        purchase_price: price * 0.7, sale_price: price, tax_rate: 10, stock_quantity: stock, min_stock_level: 5,
        is_favorite: i % 3 === 0, is_active: true, synced: false, updated_at: new Date().toISOString(), tare_weight: 0,
      },
    });
  }
  const products = await call("get_products");
  const sale = (p, q) => ({ product_id: p.id, quantity: q, unit_price: p.sale_price, tax_amount: 0, total_price: p.sale_price * q });
  for (const [a, b] of [[0, 1], [4, 6], [1, 3]]) {
    const items = [sale(products[a], 2), sale(products[b], 1)];
    const total = items.reduce((s, i) => s + i.total_price, 0);
    await call("complete_sale", { sale: { branch_id: "main", user_id: "admin", customer_id: null, items, total_amount: total, discount_amount: 0, payment_method: a === 4 ? "CREDIT_CARD" : "CASH" } });
  }
  const admin = await findUser(call, "admin");

  for (const theme of ["light", "dark"]) {
    const browser = await launchBrowser();
    const page = await openSignedInPage(browser, admin, { storage: { "tarnik-theme-storage": { state: { theme, accentColor: "#3b82f6" }, version: 0 } } });
    await page.goto(host.pageUrl);
    await page.getByTestId("dashboard-screen").waitFor({ timeout: 30_000 });
    await page.getByTestId("recent-sale").first().waitFor();
    await page.screenshot({ path: join(out, `dashboard-${theme}.png`) });

    await page.getByRole("button", { name: "Hızlı Satış (POS)" }).click();
    await page.getByTestId("product-tile").first().waitFor();
    for (const code of ["8690000000011", "3*8690000000028", "8690000000059"]) {
      await page.getByLabel("Barkod").fill(code);
      await page.getByLabel("Barkod").press("Enter");
      await page.waitForTimeout(300);
    }
    await page.waitForTimeout(3500); // the toasts fade
    await page.screenshot({ path: join(out, `counter-${theme}.png`) });
    await page.getByText("TEMİZLE").first().click();

    await page.getByRole("button", { name: "Stok & Envanter" }).click();
    await page.getByTestId("stock-row").first().waitFor();
    await page.screenshot({ path: join(out, `stock-${theme}.png`) });
    await browser.close();
  }
} finally {
  await host.stop();
}
