// The dashboard and the insights screen in Chromium against a fresh dev host with one sale of
// today, and the sidebar's logo in the light and the dark theme.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { launchBrowser, openModule, openSignedInPage, productRecord, useDevhost } from "./devhost.mjs";

let host;
let browser;
let admin;

useDevhost(
  {
    seed: async (call) => {
      await call("save_product", {
        product: productRecord({ barcode: "8690000000059", name: "Simit", purchase_price: 5, sale_price: 10, tax_rate: 10, stock_quantity: 50, min_stock_level: 0 }),
      });
      const simit = (await call("get_products")).find((p) => p.name === "Simit");
      await call("complete_sale", {
        sale: { branch_id: "main", user_id: "admin", customer_id: null, total_amount: 120, discount_amount: 0, payment_method: "CREDIT_CARD", items: [{ product_id: simit.id, quantity: 12, unit_price: 10, tax_amount: 10.91, total_price: 120 }] },
      });
    },
  },
  (opened) => {
    ({ host, browser, admin } = opened);
  },
);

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

describe("the sidebar", () => {
  // Pins the fault where the logo's white lettering stood on the light sidebar and only "nik" showed.
  for (const theme of ["light", "dark"]) {
    test(`the logo stands on a dark backdrop in the ${theme} theme`, async () => {
      // A browser of its own: the stored theme is written only into a fresh local storage.
      const own = await launchBrowser();
      const page = await openSignedInPage(own, admin, { storage: { "tarnik-theme-storage": { state: { theme, accentColor: "#3b82f6" }, version: 0 } } });
      await page.goto(host.pageUrl);
      await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, theme === "dark");
      const logo = page.getByRole("complementary").getByAltText("Logo");
      await logo.waitFor({ timeout: 30_000 });
      // The nearest opaque backdrop behind the image: its own background or an ancestor's.
      // Colours come in any CSS form (the style sheet uses oklch): a canvas pixel gives RGB.
      const backdrop = await logo.evaluate((img) => {
        const ctx = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
        for (let el = img; el; el = el.parentElement) {
          ctx.clearRect(0, 0, 1, 1);
          ctx.fillStyle = getComputedStyle(el).backgroundColor;
          ctx.fillRect(0, 0, 1, 1);
          const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
          if (a === 255) return [r, g, b];
        }
        return [255, 255, 255];
      });
      const luminance = (0.2126 * backdrop[0] + 0.7152 * backdrop[1] + 0.0722 * backdrop[2]) / 255;
      assert.ok(luminance < 0.25, `backdrop ${backdrop} behind the white lettering`);
      await own.close();
    });
  }
});
