// The settings screen in Chromium against a fresh dev host: each tab edits and saves its
// fields, and a reload of the page shows them again; the test buttons reach loopback peers and,
// pressed from the keyboard, have the focus back once their message is closed;
// a save keeps what others stored meanwhile; the data wipe asks first.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { acknowledge, commandCaller, findUser, finishFirstRun, launchBrowser, messageClosed, messageMark, openMessages, openSignedInPage, startDevhost, toastShown, waitUntil } from "./devhost.mjs";
import { closedPort } from "./peers.mjs";

let host;
let browser;
let page;
let call;

// A loopback peer that answers every connection with `reply` (none: it only accepts).
function tcpPeer(reply) {
  const server = net.createServer((socket) => {
    socket.on("error", () => {});
    socket.on("data", () => {
      if (reply) socket.end(reply);
    });
    if (!reply) socket.end();
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ port: server.address().port, close: () => new Promise((r) => server.close(r)) })),
  );
}

before(async () => {
  host = await startDevhost();
  call = commandCaller(host);
  await finishFirstRun(call);
  const admin = await findUser(call, "admin");
  assert.ok(admin, "the seeded administrator");
  browser = await launchBrowser();
  page = await openSignedInPage(browser, admin, { viewport: { width: 1440, height: 1000 } });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const tabs = () => page.getByRole("navigation", { name: "Ayar sekmeleri" });

// The settings module opened afresh (a reload of the page, or else leaving the module and
// coming back, which mounts the screen anew), on the given tab, once the record has loaded.
async function openTab(label, { reload = false } = {}) {
  if (reload || !page.url().startsWith(host.origin)) await page.goto(host.pageUrl);
  else await page.getByRole("button", { name: "Genel Bakış", exact: true }).click();
  await page.getByRole("button", { name: "Ayarlar", exact: true }).click({ timeout: 30_000 });
  await page.locator('[data-testid="settings-screen"][data-load="loaded"]').waitFor();
  await tabs().getByRole("button", { name: label }).click();
}

// Clicks a button and answers the title and text of the dialog it opens, then closes it.
async function dialogAfter(button) {
  await button.click();
  const title = await openMessages(page).locator(".swal2-title").textContent({ timeout: 30_000 });
  const text = await openMessages(page).locator(".swal2-html-container").textContent();
  await openMessages(page).locator(".swal2-confirm").click();
  await messageClosed(page);
  return { title, text };
}

// Presses the button from the keyboard and answers the title and text of the message it opens,
// closed with Enter; the focus must then be back on the button, for the next Enter or Tab.
async function dialogByKeys(button) {
  await button.focus();
  await page.keyboard.press("Enter");
  const shown = openMessages(page);
  const title = await shown.locator(".swal2-title").textContent({ timeout: 30_000 });
  const text = await shown.locator(".swal2-html-container").textContent();
  await waitUntil(() => page.evaluate(() => document.activeElement?.closest(".swal2-popup:not(.swal2-hide)") != null));
  await page.keyboard.press("Enter");
  await messageClosed(page);
  await waitUntil(() => button.evaluate((el) => el === document.activeElement)).catch(async () =>
    assert.fail(`after "${title}" the focus is on ${await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120) ?? "none")}`),
  );
  return { title, text };
}

async function save(name, title) {
  const button = page.getByRole("button", { name });
  await page.waitForFunction((n) => [...document.querySelectorAll("button")].some((b) => b.textContent?.includes(n) && !b.disabled), name);
  assert.deepEqual(await dialogAfter(button), { title, text: "Yapılan değişiklikler başarıyla uygulandı." });
}

describe("the settings screen", () => {
  test("the company tab stores name, tax number and logo; a too large logo is refused", async () => {
    await openTab("Firma Bilgileri");
    await page.getByLabel("İşletme Tam Adı").fill("Kuzey Market Ltd.");
    await page.getByLabel("Vergi Kimlik Numarası").fill("3880123456");
    const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");
    await page.locator("#logo-upload").setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: png });
    await page.getByRole("img", { name: "Firma logosu" }).waitFor();
    await save("DEĞİŞİKLİKLERİ KAYDET", "Firma Bilgileri Kaydedildi");

    const stored = await call("get_app_settings");
    assert.equal(stored.company_name, "Kuzey Market Ltd.");
    assert.equal(stored.tax_id, "3880123456");
    assert.equal(stored.company_logo, "data:image/png;base64," + png.toString("base64"));

    await openTab("Firma Bilgileri", { reload: true });
    assert.equal(await page.getByLabel("İşletme Tam Adı").inputValue(), "Kuzey Market Ltd.");
    assert.equal(await page.getByLabel("Vergi Kimlik Numarası").inputValue(), "3880123456");
    await page.getByRole("img", { name: "Firma logosu" }).waitFor();

    await page.locator("#logo-upload").setInputFiles({ name: "big.png", mimeType: "image/png", buffer: Buffer.alloc(1024 * 1024 + 1) });
    await openMessages(page).locator(".swal2-title", { hasText: "Dosya Çok Büyük" }).waitFor();
    await acknowledge(page, "Lütfen 1MB'dan küçük bir logo seçin.");
  });

  test("the appearance tab keeps the theme and accent colour without a save", async () => {
    await openTab("Görünüm");
    await page.getByRole("button", { name: "Dark (Karanlık)" }).click();
    await page.getByRole("button", { name: "Zümrüt" }).click();
    await openTab("Görünüm", { reload: true });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
    assert.equal(await page.getByRole("button", { name: "Dark (Karanlık)" }).getAttribute("aria-pressed"), "true");
    assert.equal(await page.getByRole("button", { name: "Zümrüt" }).getAttribute("aria-pressed"), "true");
    const stored = await call("get_app_settings");
    assert.equal("theme" in stored, false);
    await page.getByRole("button", { name: "Light (Aydınlık)" }).click();
  });

  test("the modules tab stores the switched set; organisation comes back on the next read", async () => {
    const initial = (await call("get_app_settings")).enabled_modules;
    const serviceWas = initial.includes("service");
    await openTab("Modül Yönetimi");
    await page.getByRole("switch", { name: "Teknik Servis" }).click();
    await page.getByRole("switch", { name: "Organizasyon" }).click();
    await page.getByRole("switch", { name: "Stok & Envanter" }).click();
    await save("DEĞİŞİKLİKLERİ UYGULA", "Modül Yapılandırması Güncellendi");
    const stored = (await call("get_app_settings")).enabled_modules;
    assert.equal(stored.includes("service"), !serviceWas, JSON.stringify(stored));
    assert.equal(stored.includes("stock"), !initial.includes("stock"), JSON.stringify(stored));
    await openTab("Modül Yönetimi");
    assert.equal(await page.getByRole("switch", { name: "Teknik Servis" }).getAttribute("aria-checked"), String(!serviceWas));
    assert.equal(await page.getByRole("switch", { name: "Stok & Envanter" }).getAttribute("aria-checked"), String(!initial.includes("stock")));
    assert.equal(await page.getByRole("switch", { name: "Organizasyon" }).getAttribute("aria-checked"), "true");
    // The navigation follows the stored set.
    const nav = page.getByRole("button", { name: "Stok & Envanter", exact: true });
    assert.equal(await nav.count(), initial.includes("stock") ? 0 : 1);
  });

  test("the SMS and mail tabs store their accounts, with the passwords masked", async () => {
    await openTab("NetGSM (SMS)");
    await page.getByRole("switch", { name: "NetGSM" }).click();
    await page.getByLabel("NetGSM Kullanıcı Adı (850...)").fill("8501234567");
    await page.getByLabel("Hesap Şifresi").fill("gizli-sms");
    await page.getByLabel("Gönderici Başlığı").fill("KUZEY");
    await save("SMS AYARLARINI GÜNCELLE", "NetGSM Yapılandırması Kaydedildi");

    await tabs().getByRole("button", { name: "E-Posta (SMTP)" }).click();
    assert.equal(await page.getByRole("button", { name: "TEST MAİLİ GÖNDER" }).isDisabled(), true);
    await page.getByRole("switch", { name: "SMTP" }).click();
    await page.getByLabel("SMTP Sunucusu (Host)").fill("smtp.kuzey.test");
    await page.getByLabel("SMTP Port").fill("465");
    await page.getByLabel("Kullanıcı E-Posta").fill("kasa@kuzey.test");
    await page.getByLabel("Uygulama/Hesap Şifresi").fill("gizli-mail");
    await page.getByLabel("Gönderici E-Posta (From)").fill("bilgi@kuzey.test");
    await page.getByLabel("Gönderici Adı (Görünür İsim)").fill("Kuzey Market");
    await save("SMTP AYARLARINI GÜNCELLE", "SMTP Ayarları Kaydedildi");

    const s = await call("get_app_settings");
    assert.deepEqual(
      [s.netgsm_enabled, s.netgsm_username, s.netgsm_password, s.netgsm_header],
      [true, "8501234567", "gizli-sms", "KUZEY"],
    );
    assert.deepEqual(
      [s.smtp_enabled, s.smtp_host, s.smtp_port, s.smtp_username, s.smtp_password, s.smtp_from_email, s.smtp_from_name],
      [true, "smtp.kuzey.test", "465", "kasa@kuzey.test", "gizli-mail", "bilgi@kuzey.test", "Kuzey Market"],
    );

    await openTab("NetGSM (SMS)");
    const password = page.getByLabel("Hesap Şifresi");
    assert.equal(await password.inputValue(), "gizli-sms");
    assert.equal(await password.getAttribute("type"), "password");
    await page.getByRole("button", { name: "Göster" }).click();
    assert.equal(await password.getAttribute("type"), "text");
    await tabs().getByRole("button", { name: "E-Posta (SMTP)" }).click();
    assert.equal(await page.getByLabel("SMTP Sunucusu (Host)").inputValue(), "smtp.kuzey.test");
    assert.equal(await page.getByLabel("Uygulama/Hesap Şifresi").getAttribute("type"), "password");
    const mark = await messageMark(page);
    await page.getByRole("button", { name: "TEST MAİLİ GÖNDER" }).click();
    assert.deepEqual(await toastShown(page, mark, "Test Maili"), { title: "Test Maili", text: "Test e-postası gönderiliyor...", icon: "info" });
  });

  test("the shortcut tab records function keys the page blocks for the browser, and the named keys that type nothing", async () => {
    await openTab("Kısayol Tuşları");
    for (const [label, key, shown] of [
      ["Sepeti Temizle", "F12", "F12"],
      ["Müşteri Arama", "F1", "F1"],
      ["Satış İptal / Temizle", "PageUp", "PAGEUP"],
    ]) {
      const field = page.getByRole("button", { name: label });
      await field.click();
      assert.equal(await field.textContent(), "TUŞA BASIN...");
      await page.keyboard.press(key);
      assert.equal(await field.textContent(), shown);
    }
    await save("KISAYOLLARI KAYDET", "Kısayollar Güncellendi");
    const s = await call("get_app_settings");
    assert.deepEqual(s.shortcuts, {
      cancel_sale: "PAGEUP",
      complete_payment_cash: "F12",
      complete_payment_card: "F11",
      open_customer_search: "F1",
      clear_basket: "F12",
      focus_barcode: "F1",
    });
    await openTab("Kısayol Tuşları");
    assert.equal(await page.getByRole("button", { name: "Sepeti Temizle" }).textContent(), "F12");
  });

  test("the shortcut tab refuses every key that types or that a scanner sends, and a keypad key, listening on; a stored letter shows the refusal until a key is taken", async () => {
    const CLASH = "Bu tuş barkod okuyucuyla çakışır; başka bir tuşa basın.";
    // "K" stored for cash from before the tab refused letters.
    const settings = await call("get_app_settings");
    await call("save_app_settings", { settings: { ...settings, shortcuts: { ...settings.shortcuts, complete_payment_cash: "K" } } });
    await openTab("Kısayol Tuşları", { reload: true });
    const field = page.getByRole("button", { name: "Nakit Ödeme Tamamla" });
    // The line under this field's button.
    const note = field.locator("xpath=..").getByTestId("shortcut-note");
    assert.equal(await field.textContent(), "K");
    assert.equal(await note.textContent(), CLASH);
    assert.equal(await page.getByTestId("shortcut-note").count(), 1, "under no other field");

    await field.click();
    assert.equal(await note.textContent(), CLASH, "said while the field listens");
    // PageUp from the keypad is its 9 with NumLock off: a keypad key is refused whatever its name.
    const cdp = await page.context().newCDPSession(page);
    const keypadPageUp = async () => {
      for (const type of ["rawKeyDown", "keyUp"]) {
        await cdp.send("Input.dispatchKeyEvent", { type, key: "PageUp", code: "Numpad9", windowsVirtualKeyCode: 33, isKeypad: true, location: 3 });
      }
    };
    for (const [name, press] of [
      ["k", () => page.keyboard.press("k")],
      ["Shift+B", () => page.keyboard.press("Shift+B")],
      ["8", () => page.keyboard.press("8")],
      ["Space", () => page.keyboard.press("Space")],
      ["Enter", () => page.keyboard.press("Enter")],
      ["Numpad3", () => page.keyboard.press("Numpad3")],
      ["keypad PageUp", keypadPageUp],
    ]) {
      await press();
      assert.equal(await field.textContent(), "TUŞA BASIN...", name);
      assert.equal(await note.textContent(), CLASH, name);
      assert.equal(await field.evaluate((el) => el === document.activeElement), true, `${name} leaves the focus on the field`);
    }
    await cdp.detach();
    // Saved while the field still listens: nothing of those presses was stored.
    await save("KISAYOLLARI KAYDET", "Kısayollar Güncellendi");
    assert.equal((await call("get_app_settings")).shortcuts.complete_payment_cash, "K");
    await field.click();
    await page.keyboard.press("Insert");
    assert.equal(await field.textContent(), "INSERT");
    await note.waitFor({ state: "detached" });
    await save("KISAYOLLARI KAYDET", "Kısayollar Güncellendi");
    assert.equal((await call("get_app_settings")).shortcuts.complete_payment_cash, "INSERT");
  });

  test("the template tab stores an edited receipt and the loaded default label", async () => {
    await openTab("Yazıcı Şablonları");
    const receipt = page.getByLabel("Satış Fişi Şablonu");
    assert.match(await receipt.inputValue(), /\{\{queryNo\}\}/);
    await receipt.fill("<p>{{header}} {{total}}</p>");
    await page.getByRole("button", { name: "Varsayılan Şablonu Yükle" }).nth(1).click();
    await save("ŞABLONLARI KAYDET", "Şablonlar Güncellendi");
    const s = await call("get_app_settings");
    assert.equal(s.receipt_custom_html, "<p>{{header}} {{total}}</p>");
    assert.match(s.label_custom_html, /\{\{barcode\}\}/);
    await openTab("Yazıcı Şablonları");
    assert.equal(await page.getByLabel("Satış Fişi Şablonu").inputValue(), "<p>{{header}} {{total}}</p>");
    // Cleared, the editor shows the default again and the key holds the empty text.
    await page.getByLabel("Satış Fişi Şablonu").fill("");
    assert.match(await page.getByLabel("Satış Fişi Şablonu").inputValue(), /\{\{queryNo\}\}/);
  });

  test("the hardware tab stores scale, printers and terminal and tests them against loopback peers, the focus back on each test button", async () => {
    const scale = await tcpPeer(null);
    const terminal = await tcpPeer("OK");
    try {
      await openTab("Donanım & POS");
      await page.getByRole("button", { name: "ETHERNET (IP)" }).click();
      await page.getByPlaceholder("192.168.1.50").fill("127.0.0.1");
      await page.getByPlaceholder("5000").fill(String(scale.port));
      assert.deepEqual(await dialogByKeys(page.getByRole("button", { name: "PING" })), {
        title: "Terazi Bağlantısı Başarılı",
        text: "Bağlantı başarılı! IP üzerinden erişildi.",
      });

      const receipt = page.getByTestId("receipt-printer");
      await receipt.getByRole("button", { name: "ETHERNET" }).click();
      await receipt.getByRole("textbox").fill("127.0.0.9");
      const label = page.getByTestId("label-printer");
      await label.getByRole("button", { name: "SERIAL" }).click();
      await label.getByRole("spinbutton").fill("19200");
      await save("YAZICILARI TEST ET & KAYDET", "Yazıcı Ayarları Kaydedildi");

      await page.getByRole("switch", { name: "POS" }).click();
      await page.getByLabel("Terminal Markası").selectOption("INGENICO");
      await page.getByLabel("Gateway IP").fill("127.0.0.1");
      await page.getByLabel("Soket Portu").fill(String(terminal.port));
      assert.deepEqual(await dialogByKeys(page.getByRole("button", { name: "BAĞLANTIYI TEST ET" })), {
        title: "POS Bağlantısı OK",
        text: `INGENICO Terminali (127.0.0.1:${terminal.port}) Aktif ve Hazır.`,
      });

      const s = await call("get_app_settings");
      assert.deepEqual(
        [s.scale_mode, s.scale_ip, s.scale_port, s.receipt_printer_mode, s.receipt_printer_port, s.label_printer_mode, s.label_printer_baud],
        ["ETHERNET", "127.0.0.1", scale.port, "ETHERNET", "127.0.0.9", "SERIAL", 19200],
      );
      assert.deepEqual([s.pos_enabled, s.pos_brand, s.pos_ip, s.pos_port], [true, "INGENICO", "127.0.0.1", terminal.port]);

      await openTab("Donanım & POS");
      assert.equal(await page.getByPlaceholder("192.168.1.50").inputValue(), "127.0.0.1");
      assert.equal(await page.getByLabel("Soket Portu").inputValue(), String(terminal.port));
      assert.equal(await page.getByTestId("receipt-printer").getByRole("textbox").inputValue(), "127.0.0.9");

      // A peer that is gone: the terminal test shows the native error text.
      await terminal.close();
      const gone = await closedPort("127.0.0.1");
      await page.getByLabel("Soket Portu").fill(String(gone));
      const failed = await dialogByKeys(page.getByRole("button", { name: "BAĞLANTIYI TEST ET" }));
      assert.equal(failed.title, "POS Bağlantı Hatası");
      assert.ok(failed.text.startsWith(`Bağlantı hatası (127.0.0.1:${gone}): `), failed.text);
    } finally {
      await scale.close();
      await terminal.close().catch(() => {});
    }
  });

  test("the back-up tab stores a new job, the sector and the VAT rate", async () => {
    await openTab("Yedekleme & Bakım");
    await page.getByText("Henüz bir yedekleme görevi tanımlanmamış.").waitFor();
    await page.getByRole("button", { name: "YENİ GÖREV EKLE" }).click();
    await page.getByText("Görev #1 - LOCAL").waitFor();
    await page.getByText("Son Çalışma: Hiç çalışmadı").waitFor();
    await page.getByLabel("Yedekleme Saati (0-23)").fill("4");
    await page.getByLabel("Dizin / Yol").fill("/tmp/yedek");
    await page.getByLabel("İşletme Sektörü (UI Teması)").selectOption("AUTO");
    await page.getByLabel("Varsayılan KDV Oranı (%)").fill("18.5");
    await save("SİSTEMİ GÜNCELLE VE YENİDEN BAŞLAT", "Sistem Yapılandırması Kaydedildi");
    const s = await call("get_app_settings");
    assert.equal(s.backup_configs.length, 1);
    assert.match(s.backup_configs[0].id, /^[0-9a-z]{1,9}$/);
    assert.deepEqual(
      [s.backup_configs[0].target, s.backup_configs[0].hour, s.backup_configs[0].destination_path, s.backup_configs[0].is_active],
      ["LOCAL", 4, "/tmp/yedek", true],
    );
    assert.equal(s.business_sector, "AUTO");
    assert.equal(s.default_vat_rate, 18.5);
    await openTab("Yedekleme & Bakım", { reload: true });
    assert.equal(await page.getByLabel("Dizin / Yol").inputValue(), "/tmp/yedek");
    assert.equal(await page.getByLabel("Varsayılan KDV Oranı (%)").inputValue(), "18.5");
  });

  test("running a stored job now writes a back-up and reloads the copy; an unsaved job is refused", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tarnik-yedek-"));
    try {
      await openTab("Yedekleme & Bakım");
      await page.getByLabel("Dizin / Yol").fill(dir);
      await save("SİSTEMİ GÜNCELLE VE YENİDEN BAŞLAT", "Sistem Yapılandırması Kaydedildi");
      // An unsaved edit elsewhere is dropped by the reload that follows a successful run.
      await page.getByLabel("Varsayılan KDV Oranı (%)").fill("7");
      const ran = await dialogAfter(page.getByRole("button", { name: "Hemen Çalıştır" }));
      assert.equal(ran.title, "Yedekleme Başarılı");
      const written = /^Yedekleme başarıyla tamamlandı: (.+)$/.exec(ran.text);
      assert.ok(written && existsSync(written[1]), ran.text);
      await page.waitForFunction(() => document.querySelector('input[type="number"][placeholder="20"]')?.value === "18.5");

      await page.getByRole("button", { name: "YENİ GÖREV EKLE" }).click();
      const refused = await dialogAfter(page.getByRole("button", { name: "Hemen Çalıştır" }).nth(1));
      assert.deepEqual(refused, { title: "Yedekleme Hatası", text: "Yedekleme yapılandırması bulunamadı." });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("a save keeps the last-run time, cloud token and job switch that were stored while the screen was open", async () => {
    const off = await call("get_app_settings");
    off.backup_configs[0].is_active = false;
    await call("save_app_settings", { settings: off });
    await openTab("Firma Bilgileri");
    // The scheduler and the cloud sign-in write behind the screen's back; the sign-in also
    // switches its job on.
    const before = await call("get_app_settings");
    before.gdrive_refresh_token = "yenileme-anahtari";
    before.backup_configs[0].last_run = "2025-03-14T02:00:05+03:00";
    before.backup_configs[0].is_active = true;
    await call("save_app_settings", { settings: before });
    await page.getByLabel("İşletme Tam Adı").fill("Kuzey Market A.Ş.");
    await save("DEĞİŞİKLİKLERİ KAYDET", "Firma Bilgileri Kaydedildi");
    const s = await call("get_app_settings");
    assert.equal(s.company_name, "Kuzey Market A.Ş.");
    assert.equal(s.gdrive_refresh_token, "yenileme-anahtari");
    assert.equal(s.backup_configs[0].last_run, "2025-03-14T02:00:05+03:00");
    assert.equal(s.backup_configs[0].is_active, true);
  });

  test("an open screen replaces a stored record that can no longer be read", async () => {
    await openTab("Firma Bilgileri");
    const db = join(host.dataDir, "tarnik.db");
    execFileSync("sqlite3", [db, "UPDATE settings SET value = '' WHERE key = 'app_config'"]);
    await assert.rejects(call("get_app_settings"), /EOF while parsing a value/);
    await page.getByLabel("Vergi Kimlik Numarası").fill("3880123457");
    await save("DEĞİŞİKLİKLERİ KAYDET", "Firma Bilgileri Kaydedildi");
    const s = await call("get_app_settings");
    assert.equal(s.company_name, "Kuzey Market A.Ş.");
    assert.equal(s.tax_id, "3880123457");
    assert.equal(s.backup_configs[0].last_run, "2025-03-14T02:00:05+03:00");
  });

  test("the data wipe asks first: cancelled it keeps the data, confirmed it empties the business tables", async () => {
    await call("save_product", {
      product: {
        id: "",
        branch_id: "main",
        barcode: "8690000000011",
        name: "Simit",
        category_id: null,
        unit: "Adet",
        purchase_price: 1,
        sale_price: 12,
        tax_rate: 20,
        stock_quantity: 10,
        min_stock_level: 1,
        is_favorite: false,
        is_active: true,
        synced: false,
        updated_at: new Date().toISOString(),
        tare_weight: 0,
      },
    });
    await openTab("Yedekleme & Bakım");
    const asked = [];
    page.once("dialog", (d) => {
      asked.push(d.message());
      void d.dismiss();
    });
    await page.getByRole("button", { name: /Sıfırla/ }).click();
    await waitUntil(() => asked.length === 1);
    assert.match(asked[0], /^DİKKAT: Sistemdeki tüm mock operasyonel verileriniz/);
    assert.equal((await call("get_products")).length, 1);

    page.once("dialog", (d) => void d.accept());
    const done = await dialogAfter(page.getByRole("button", { name: /Sıfırla/ }));
    assert.deepEqual(done, {
      title: "Sıfırlama Başarılı",
      text: "Tüm mock datalar sistemden temizlendi. Daha temiz bir başlangıç için uygulamayı yeniden başlatın.",
    });
    assert.equal((await call("get_products")).length, 0);
    assert.equal((await call("get_app_settings")).company_name, "Kuzey Market A.Ş.");
  });
});
