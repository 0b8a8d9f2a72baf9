// The marketplace page in Chromium against a fresh dev host whose marketplace origins point at
// a loopback fake: credentials saved through the dialog, then order checks started from the
// page reach the fake with those credentials, and the page reloads its list afterwards.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { commandCaller, findUser, finishFirstRun, launchBrowser, openModule, openSignedInPage, startDevhost } from "./devhost.mjs";

let host;
let browser;
let page;
let call;
let fake;
const received = [];
let onRequest = null; // (req, res) => void: the test answers the next platform request itself
const pageCommands = [];

// Stands in for the three platforms' order interfaces; answers 200 unless a test takes over.
function startFake() {
  const server = http.createServer((req, res) => {
    received.push({ method: req.method, url: req.url, headers: req.headers });
    req.resume();
    if (onRequest) onRequest(req, res);
    else res.writeHead(200, { "Content-Type": "application/json" }).end("{}");
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function isCommand(request, cmd) {
  return request.url().includes("/__ipc") && JSON.parse(request.postData() ?? "{}").cmd === cmd;
}

const card = (name) => page.getByTestId("platform-card").filter({ has: page.getByText(name, { exact: true }) });
const figures = async () => (await page.getByTestId("figure-value").allTextContents()).map((t) => t.trim());

async function saveCredentials(name, code, key, secret) {
  await card(name).getByRole("button", { name: /Bağlantı Kur|Düzenle/ }).click();
  const dlg = page.getByRole("dialog", { name: code + " Bağlantısı" });
  await dlg.getByText("API anahtarlarınızı güvenle girin.").waitFor();
  await dlg.getByLabel("API KEY (ÜYE NO / SATICI ID)").fill(key);
  await dlg.getByLabel("API SECRET (ŞİFRE / ANAHTAR)").fill(secret);
  await dlg.getByRole("button", { name: "BAĞLANTIYI KAYDET" }).click();
  await dlg.waitFor({ state: "detached" });
}

before(async () => {
  fake = await startFake();
  const origin = `http://127.0.0.1:${fake.address().port}`;
  host = await startDevhost([], { services: { trendyol_origin: origin, hepsiburada_origin: origin, n11_origin: origin } });
  call = commandCaller(host);
  await finishFirstRun(call);
  const admin = await findUser(call, "admin");
  browser = await launchBrowser();
  page = await openSignedInPage(browser, admin);
  page.on("request", (r) => {
    if (r.url().includes("/__ipc")) pageCommands.push(JSON.parse(r.postData() ?? "{}").cmd);
  });
  await openModule(page, host, "Pazaryeri Entegrasyonu", "marketplace-screen");
});

after(async () => {
  await browser?.close();
  await host?.stop();
  await new Promise((resolve) => fake?.close(resolve));
});

describe("the marketplace page", () => {
  test("starts with three unconnected platforms and the figures 0, 3, 0", async () => {
    await page.getByText("E-ticaret kanallarınızı tek bir merkezden yönetin.").waitFor();
    for (const name of ["Trendyol", "Hepsiburada", "Amazon"]) {
      await card(name).getByText("BAĞLI DEĞİL").waitFor();
      await card(name).getByText("Entegrasyon Hazır Değil").waitFor();
      assert.equal(await card(name).getByRole("button", { name: "Senkronize Et" }).count(), 0);
    }
    assert.deepEqual(await figures(), ["0", "3", "0"]);
  });

  test("saves Trendyol's credentials through the dialog, and the card becomes active", async () => {
    await saveCredentials("Trendyol", "TRENDYOL", "112233", "dGVzdDpzZWNyZXQ=");
    await card("Trendyol").getByText("AKTİF").waitFor();
    await card("Trendyol").getByText("Son Senkronizasyon: Bağlı Değil").waitFor();
    await card("Trendyol").getByRole("button", { name: "Düzenle" }).waitFor();
    assert.deepEqual(await figures(), ["1", "3", "0"]);
    const [row] = await call("get_marketplace_configs");
    assert.deepEqual({ ...row, id: undefined }, { id: undefined, platform: "TRENDYOL", api_key: "112233", api_secret: "dGVzdDpzZWNyZXQ=", is_active: true, last_sync: null });
    const settings = await call("get_app_settings");
    assert.equal(settings.marketplace_trendyol_api, "112233");
    assert.equal(settings.marketplace_trendyol_secret, "dGVzdDpzZWNyZXQ=");

    // The dialog opens again on the stored values, and a second save keeps the row's id.
    await card("Trendyol").getByRole("button", { name: "Düzenle" }).click();
    const dlg = page.getByRole("dialog", { name: "TRENDYOL Bağlantısı" });
    assert.equal(await dlg.getByLabel("API KEY (ÜYE NO / SATICI ID)").inputValue(), "112233");
    assert.equal(await dlg.getByLabel("API SECRET (ŞİFRE / ANAHTAR)").getAttribute("type"), "password");
    await dlg.getByRole("button", { name: "BAĞLANTIYI KAYDET" }).click();
    await dlg.waitFor({ state: "detached" });
    const rows = await call("get_marketplace_configs");
    assert.deepEqual(rows.map((r) => r.id), [row.id]);
  });

  test("Senkronize Et sends Trendyol's order request with the saved key and reloads the list once the check ends", async () => {
    received.length = 0;
    const [row] = await call("get_marketplace_configs");
    let release;
    const held = new Promise((resolve) => {
      onRequest = (req, res) => {
        onRequest = null;
        release = () => res.writeHead(200, { "Content-Type": "application/json" }).end("{}");
        resolve();
      };
    });
    await card("Trendyol").getByRole("button", { name: "Senkronize Et" }).click();
    await held;
    assert.equal(await card("Trendyol").getByRole("button", { name: "Senkronize Et" }).isDisabled(), true);
    assert.equal(received.length, 1);
    assert.equal(received[0].method, "GET");
    assert.equal(received[0].url, "/integration/order/sellers/112233/orders");
    assert.equal(received[0].headers.authorization, "Basic dGVzdDpzZWNyZXQ=");
    assert.equal(received[0].headers["user-agent"], "Tarnik-Integration/1.0");

    // A change made while the check runs shows only if the page loads the list again afterwards.
    await call("save_marketplace_config", { config: { ...row, last_sync: "2026-01-05T09:00:00Z" } });
    const loadsBefore = pageCommands.filter((c) => c === "get_marketplace_configs").length;
    release();
    await card("Trendyol").getByText("Son Senkronizasyon: 2026-01-05T09:00:00Z").waitFor();
    assert.ok(pageCommands.filter((c) => c === "get_marketplace_configs").length > loadsBefore);
    assert.equal(await card("Trendyol").getByRole("button", { name: "Senkronize Et" }).isDisabled(), false);
    assert.equal(await page.locator(".swal2-popup").count(), 0, "the page shows no message");
  });

  test("TÜMÜNÜ SENKRONİZE ET asks every saved platform, and a refusing platform still ends in a reload", async () => {
    await saveCredentials("Hepsiburada", "HEPSIBURADA", "merchant-7", "aGI6c2lmcmU=");
    await card("Hepsiburada").getByText("AKTİF").waitFor();
    received.length = 0;
    onRequest = (req, res) => res.writeHead(req.url === "/api/orders" ? 500 : 200).end();
    const answered = page.waitForResponse((r) => isCommand(r.request(), "sync_marketplaces"));
    const reloaded = page.waitForRequest((r) => isCommand(r, "get_marketplace_configs"));
    await page.getByRole("button", { name: "TÜMÜNÜ SENKRONİZE ET" }).click();
    assert.equal((await (await answered).json()).value, "Pazaryeri senkronizasyonu başarıyla tamamlandı.");
    await reloaded;
    onRequest = null;
    assert.deepEqual(received.map((r) => r.url), ["/integration/order/sellers/112233/orders", "/api/orders"]);
    assert.equal(received[1].headers["x-merchantid"], "merchant-7");
    assert.equal(received[1].headers.authorization, "Basic aGI6c2lmcmU=");
  });

  test("a refused check leaves the page as it was, without a reload or a message", async () => {
    const settings = await call("get_app_settings");
    await call("save_app_settings", { settings: { ...settings, enabled_modules: settings.enabled_modules.filter((m) => m !== "marketplace") } });
    received.length = 0;
    const loadsBefore = pageCommands.filter((c) => c === "get_marketplace_configs").length;
    const answered = page.waitForResponse((r) => isCommand(r.request(), "sync_marketplaces"));
    await card("Trendyol").getByRole("button", { name: "Senkronize Et" }).click();
    const body = await (await answered).json();
    assert.deepEqual(body, { ok: false, error: "Pazaryeri modülü aktif değil." });
    await page.waitForFunction(() => ![...document.querySelectorAll('[data-testid="platform-card"] button')].some((b) => b.disabled));
    assert.equal(pageCommands.filter((c) => c === "get_marketplace_configs").length, loadsBefore);
    assert.equal(received.length, 0);
    assert.equal(await page.locator(".swal2-popup").count(), 0);
  });
});
