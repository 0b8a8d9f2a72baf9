// The counter screen in Chromium against a fresh dev host: products seeded through commands,
// sold by barcode and by weight, paid in cash with the terminal at the simulation address, and
// the stored sale read back.
import assert from "node:assert/strict";
import net from "node:net";
import { after, before, describe, test } from "node:test";
import { openCounter, paymentEnded, saleCount, setQuickReceipt } from "./counter.mjs";
import { acknowledge, framesWritten, messageMark, openMessages, toastShown, toastsSince, waitUntil } from "./devhost.mjs";
import { closedPort, heldTerminal } from "./peers.mjs";

let counter;
let page;
let call;

before(async () => {
  counter = await openCounter({
    // With the terminal switched on, an empty address makes it answer in simulation mode.
    settings: { pos_enabled: true, pos_ip: "", vat_included: true, default_vat_rate: 20 },
    products: [
      { name: "Filtre Kahve", barcode: "8690000000011", sale_price: 45.5, tax_rate: 10 },
      { name: "Simit", barcode: "8690000000028", sale_price: 12.25 },
      { name: "Beyaz Peynir", barcode: "2000000000015", unit: "Kg", sale_price: 200, tare_weight: 0.02 },
      { name: "Elma", barcode: "2000000000022", unit: "Kg", sale_price: 18.5 },
    ],
  });
  ({ page, call } = counter);
});

after(() => counter?.close());

// Puts a Simit in the basket and pays by card; the terminal fails, so the counter asks whether
// to go on, and İptal records nothing.
async function cardRefusedAndCancelled(salesBefore) {
  await scan("8690000000028");
  await page.getByTestId("basket-line").filter({ hasText: "Simit" }).waitFor();
  await page.getByRole("button", { name: /^KART/ }).click();
  const question = page.getByRole("alertdialog", { name: "Terminal Bağlantı Hatası" });
  await question.getByRole("button", { name: "İptal" }).click();
  await question.waitFor({ state: "detached" });
  await paymentEnded(page);
  assert.equal(await saleCount(call), salesBefore);
}

// A sale the terminal did not take prints the quick receipt on the receipt printer, which no
// test here has ready: the slip either prints (its toast shown after `mark`) or its failure is
// reported and closed. Resolves once the payment run has let go of the counter.
async function localSlipDone(mark) {
  const refused = openMessages(page).filter({ hasText: "Satış başarılı ancak yerel fiş yazdırılamadı." });
  const printed = async () => (await toastsSince(page, mark)).includes("Satış tamamlandı ve yerel fiş yazdırıldı.");
  await waitUntil(async () => (await refused.isVisible()) || (await printed()));
  if (await refused.isVisible()) await acknowledge(page, "Satış başarılı ancak yerel fiş yazdırılamadı.");
  await toastShown(page, mark, "Satış başarıyla tamamlandı.");
  await page.getByText("SEPET BOŞ").waitFor();
  await paymentEnded(page);
}

async function scan(text) {
  const field = page.getByLabel("Barkod");
  await field.fill(text);
  await field.press("Enter");
}

describe("the counter", () => {
  test("sells two products by barcode, one with a quantity prefix, in cash, and stores the rows", async () => {
    let mark = await messageMark(page);
    await scan("8690000000011");
    await toastShown(page, mark, "Filtre Kahve sepete eklendi.");
    mark = await messageMark(page);
    await scan("3*8690000000028");
    await toastShown(page, mark, "3 adet Simit sepete eklendi.");
    await scan("8690000000011");
    await waitUntil(async () => (await page.getByTestId("basket-qty").allTextContents()).join() === "2,3");
    assert.equal(await page.getByTestId("pos-total").textContent(), "₺127.75");

    mark = await messageMark(page);
    await page.getByRole("button", { name: /^NAKİT/ }).click();
    // The closing toast carries the simulation's answer.
    await toastShown(page, mark, "Satış başarıyla tamamlandı.");
    await page.getByText("SEPET BOŞ").waitFor();
    await paymentEnded(page);

    const sales = await call("get_recent_sales");
    assert.equal(sales.length, 1);
    assert.equal(sales[0].payment_method, "CASH");
    assert.equal(sales[0].total_amount, 127.75);
    const items = await call("get_sale_details", { saleId: sales[0].id });
    const rows = items.map((i) => [i.product_name, i.quantity, i.unit_price, i.total_price]).sort();
    assert.deepEqual(rows, [
      ["Filtre Kahve", 2, 45.5, 91],
      ["Simit", 3, 12.25, 36.75],
    ]);
    const kahve = items.find((i) => i.product_name === "Filtre Kahve");
    // The tax contained in ₺91 at 10 %, to the kuruş.
    assert.equal(kahve.tax_amount, 8.27);
  });

  test("a prefix without a number above 0 adds one, and one with a comma counts its whole part", async () => {
    // Each scan adds to the one line of Simit: [prefix, quantity of the line afterwards].
    for (const [text, quantity] of [
      ["abc*8690000000028", "1"],
      ["0*8690000000028", "2"],
      ["-2*8690000000028", "3"],
      ["2,5*8690000000028", "5"],
    ]) {
      await scan(text);
      await page.getByTestId("basket-qty").filter({ hasText: new RegExp(`^${quantity}$`) }).waitFor();
      assert.equal(await page.getByLabel("Barkod").inputValue(), "", `${text} empties the field`);
    }
    assert.equal(await page.getByTestId("basket-line").count(), 1);
    await page.getByTestId("pos-screen").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("F4");
    await page.getByText("SEPET BOŞ").waitFor();
  });

  test("weighs a product from the scale event less the product's tare, and keeps the basket over a reload", async () => {
    await scan("2000000000015");
    await acknowledge(page, "Terazi üzerinde ürün bulunamadı. Lütfen ürünü teraziye koyun.");
    await counter.putOnScale(1.25);
    const mark = await messageMark(page);
    await scan("2000000000015");
    await toastShown(page, mark, "Beyaz Peynir sepete eklendi.");
    assert.deepEqual(await page.getByTestId("basket-qty").allTextContents(), ["1.230"]);
    assert.equal(await page.getByTestId("pos-total").textContent(), "₺246.00");

    await page.reload();
    await page.getByRole("button", { name: "Hızlı Satış (POS)" }).click({ timeout: 30_000 });
    assert.equal(await page.getByTestId("pos-total").textContent(), "₺246.00");
    // The counter's keys answer once its lists are read, with its products.
    await page.getByTestId("product-tile").first().waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("pos-storage")));
    assert.equal(stored.version, 0);
    assert.equal(stored.state.basket[0].name, "Beyaz Peynir");
  });

  test("empties the basket with F4, as no page-wide block stands in its way", async () => {
    await page.getByTestId("pos-screen").click({ position: { x: 5, y: 5 } });
    const mark = await messageMark(page);
    await page.keyboard.press("F4");
    await toastShown(page, mark, "Satış İptal Edildi");
    await page.getByText("SEPET BOŞ").waitFor();
  });

  // 1.89 × 18.50 is 34.965 exactly; as doubles it is 34.96499…
  test("sells 1.89 kg at ₺18.50 for ₺34.97 and stores that line and total", async () => {
    await counter.putOnScale(1.89);
    let mark = await messageMark(page);
    await scan("2000000000022");
    await toastShown(page, mark, "Elma sepete eklendi.");
    assert.deepEqual(await page.getByTestId("basket-qty").allTextContents(), ["1.890"]);
    assert.deepEqual(await page.getByTestId("basket-total").allTextContents(), ["₺34.97"]);
    assert.equal(await page.getByTestId("pos-total").textContent(), "₺34.97");

    mark = await messageMark(page);
    await page.getByRole("button", { name: /^NAKİT/ }).click();
    await toastShown(page, mark, "Satış başarıyla tamamlandı.");
    await page.getByText("SEPET BOŞ").waitFor();
    await paymentEnded(page);
    const [sale] = await call("get_recent_sales");
    assert.equal(sale.total_amount, 34.97);
    const items = await call("get_sale_details", { saleId: sale.id });
    assert.deepEqual(
      items.map((i) => [i.product_name, i.quantity, i.unit_price, i.total_price]),
      [["Elma", 1.89, 18.5, 34.97]],
    );
  });
});


describe("a card payment the terminal cannot take", () => {
  test("asks whether to go on; İptal records nothing, going on records the sale by card", async () => {
    const settings = await call("get_app_settings");
    await call("save_app_settings", { settings: { ...settings, pos_ip: "127.0.0.2", pos_port: await closedPort("127.0.0.2") } });
    const before = await saleCount(call);
    await setQuickReceipt(page, true);
    await cardRefusedAndCancelled(before);
    assert.equal(await page.getByTestId("basket-line").count(), 1);

    const mark = await messageMark(page);
    await page.getByRole("button", { name: /^KART/ }).click();
    await page.getByRole("button", { name: "Evet, Devam Et" }).click();
    await localSlipDone(mark);
    const sales = await call("get_recent_sales");
    assert.equal(await saleCount(call), before + 1);
    assert.equal(sales[0].payment_method, "CREDIT_CARD");
    assert.equal(sales[0].total_amount, 12.25);
  });
});

describe("the A4 receipt", () => {
  test("fills the receipt template into a print frame after a cash sale the terminal did not take", async () => {
    // The terminal is still unreachable: a cash sale goes on silently and offers the receipts.
    await setQuickReceipt(page, false);
    await scan("8690000000011");
    await page.getByTestId("basket-line").filter({ hasText: "Filtre Kahve" }).waitFor();
    const mark = await messageMark(page);
    const framesBefore = (await framesWritten(page)).length;
    await page.getByRole("button", { name: /^NAKİT/ }).click();
    await page.getByText("Satış tamamlandı. Fiş yazdırmak ister misiniz?").waitFor();
    await page.getByRole("button", { name: "PROFESYONEL FİŞ (A4/PDF)" }).click();
    // The print frame lives a moment only: its document is read as the page wrote it.
    let html = "";
    await waitUntil(async () => {
      html = (await framesWritten(page)).slice(framesBefore).find((h) => h.includes("QUORVEX POS")) ?? "";
      return html !== "";
    });
    assert.match(html, /SATIŞ FIŞI/);
    assert.match(html, /1 Adet x ₺45\.50/);
    // The VAT of a 10 % product inside 45.50, as the stored sale has it.
    assert.match(html, /TOPLAM KDV<\/span><span>₺4\.14/);
    assert.match(html, /TOPLAM<\/span><span>₺45\.50/);
    await toastShown(page, mark, "Satış başarıyla tamamlandı.");
    await paymentEnded(page);
  });
});

// A loopback server on 127.0.0.2 that keeps what each connection sent and answers with `reply`
// (or nothing, for a printer).
async function loopbackServer(reply) {
  const received = [];
  let connections = 0;
  const server = net.createServer((socket) => {
    connections++;
    const chunks = [];
    socket.on("data", (d) => {
      chunks.push(d);
      if (reply !== null) socket.end(reply);
    });
    socket.on("end", () => received.push(Buffer.concat(chunks)));
    socket.on("error", () => undefined);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.2", resolve));
  return {
    port: server.address().port,
    received,
    connections: () => connections,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

describe("a scripted terminal and a loopback receipt printer", () => {
  test("an approved card payment is recorded and prints no local slip", async () => {
    const terminal = await loopbackServer("APPROVED");
    const printer = await loopbackServer(null);
    try {
      const settings = await call("get_app_settings");
      await call("save_app_settings", {
        settings: { ...settings, pos_ip: "127.0.0.2", pos_port: terminal.port, receipt_printer_mode: "ETHERNET", receipt_printer_port: `127.0.0.2:${printer.port}` },
      });
      const before = await saleCount(call);
      await setQuickReceipt(page, true);
      await scan("8690000000028");
      await page.getByTestId("basket-line").filter({ hasText: "Simit" }).waitFor();
      const mark = await messageMark(page);
      await page.getByRole("button", { name: /^KART/ }).click();
      // The closing toast comes after every print the payment could have caused.
      await toastShown(page, mark, "Satış başarıyla tamamlandı.");
      await page.getByText("SEPET BOŞ").waitFor();
      await paymentEnded(page);
      const sales = await call("get_recent_sales");
      assert.equal(await saleCount(call), before + 1);
      assert.equal(sales[0].payment_method, "CREDIT_CARD");
      assert.equal(terminal.received.length, 1);
      assert.match(terminal.received[0].toString(), /12\.25/);
      assert.equal(printer.connections(), 0);
    } finally {
      await terminal.close();
      await printer.close();
    }
  });

  test("a refused card payment, continued without the terminal, prints the slip on the printer", async () => {
    const terminal = await loopbackServer("DECLINED");
    const printer = await loopbackServer(null);
    try {
      const settings = await call("get_app_settings");
      await call("save_app_settings", {
        settings: { ...settings, pos_ip: "127.0.0.2", pos_port: terminal.port, receipt_printer_mode: "ETHERNET", receipt_printer_port: `127.0.0.2:${printer.port}` },
      });
      await setQuickReceipt(page, true);
      await scan("2*8690000000028");
      await page.getByTestId("basket-line").filter({ hasText: "Simit" }).getByText("2", { exact: true }).waitFor();
      const mark = await messageMark(page);
      await page.getByRole("button", { name: /^KART/ }).click();
      await page.getByRole("alertdialog", { name: "Ödeme Onaylanmadı" }).getByRole("button", { name: "Evet, Devam Et" }).click();
      // The slip's toast is replaced at once by the closing one (one message shows at a time).
      await toastShown(page, mark, "Satış başarıyla tamamlandı.");
      assert.deepEqual((await toastsSince(page, mark)).slice(-2), ["Satış tamamlandı ve yerel fiş yazdırıldı.", "Satış başarıyla tamamlandı."]);
      await page.getByText("SEPET BOŞ").waitFor();
      await paymentEnded(page);
      await waitUntil(() => printer.received.length > 0);
      assert.equal(printer.received.length, 1);
      const slip = printer.received[0].toString("latin1");
      assert.match(slip, /Simit/);
      assert.match(slip, /24[.,]50/);
    } finally {
      await terminal.close();
      await printer.close();
    }
  });
});

describe("the function keys", () => {
  test("F12 pays the basket in cash, F1 focuses the barcode field", async () => {
    const settings = await call("get_app_settings");
    await call("save_app_settings", { settings: { ...settings, pos_ip: "" } });
    const before = await saleCount(call);
    await scan("8690000000028");
    await page.getByTestId("basket-line").filter({ hasText: "Simit" }).waitFor();
    await setQuickReceipt(page, true);
    await page.getByRole("button", { name: "HIZLI FİŞ: AÇIK" }).focus();
    await page.keyboard.press("F1");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Barkod");
    await page.keyboard.press("F12");
    await page.getByText("SEPET BOŞ").waitFor();
    await paymentEnded(page);
    const sales = await call("get_recent_sales");
    assert.equal(await saleCount(call), before + 1);
    assert.equal(sales[0].payment_method, "CASH");
  });
});

describe("the payment panel", () => {
  test("CARİ / BORÇ puts the sale on the account of a customer found by tax number", async () => {
    const settings = await call("get_app_settings");
    await call("save_app_settings", { settings: { ...settings, pos_ip: "", receipt_printer_mode: "SYSTEM", receipt_printer_port: "" } });
    const id = await call("save_customer", {
      customer: { id: "", branch_id: "main", kind: "CORPORATE", name: "Deniz Kırtasiye", tax_id: "7770001234", phone: null, email: null, balance: 40, risk_limit: 0 },
    });
    await call("save_customer", { customer: { id: "", branch_id: "main", kind: "INDIVIDUAL", name: "Deniz Aksoy", tax_id: null, phone: null, email: null, balance: 0, risk_limit: 0 } });
    // The counter reads its customers when it opens.
    await page.getByRole("button", { name: "Genel Bakış" }).click();
    await page.getByRole("button", { name: "Hızlı Satış (POS)" }).click();
    await setQuickReceipt(page, true);
    await scan("2*8690000000028");
    await page.getByTestId("basket-line").filter({ hasText: "Simit" }).waitFor();

    await page.getByRole("button", { name: "Ödeme Paneli" }).click();
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.getByText("Tahsil Edilecek").waitFor();
    assert.equal(await panel.getByTestId("panel-amount").textContent(), "₺24.50");
    await panel.getByRole("button", { name: "CARİ / BORÇ" }).click();
    const picker = page.getByRole("dialog", { name: "Müşteri Seç" });
    await picker.getByLabel("Müşteri Ara").fill("deniz");
    await picker.getByTestId("customer-choice").nth(1).waitFor();
    await picker.getByLabel("Müşteri Ara").fill("7770001");
    await picker.getByTestId("customer-choice").filter({ hasText: "Deniz Kırtasiye" }).click();
    await panel.getByTestId("panel-customer").getByText("Deniz Kırtasiye").waitFor();
    const mark = await messageMark(page);
    await panel.getByRole("button", { name: "TAHSİLATI BİTİR" }).click();
    await localSlipDone(mark);
    assert.equal(await panel.count(), 0);

    const [sale] = await call("get_recent_sales");
    assert.deepEqual([sale.customer_id, sale.payment_method, sale.total_amount], [id, "ACCOUNT", 24.5]);
    const customer = (await call("get_customers")).find((c) => c.id === id);
    assert.equal(customer.balance, 64.5);
    const ledger = await call("get_customer_ledger", { id });
    assert.deepEqual(
      ledger.map((e) => [e.kind, e.amount]),
      [["SALE", 24.5]],
    );
  });
});

describe("waiting for the terminal", () => {
  test("shows the amount and keeps the payment buttons disabled until the terminal answers", async () => {
    const terminal = await heldTerminal();
    try {
      const settings = await call("get_app_settings");
      await call("save_app_settings", { settings: { ...settings, pos_ip: "127.0.0.2", pos_port: terminal.port } });
      const before = await saleCount(call);
      await scan("8690000000011");
      await page.getByTestId("basket-line").filter({ hasText: "Filtre Kahve" }).waitFor();
      await page.getByRole("button", { name: /^KART/ }).click();
      await waitUntil(terminal.asked);
      const wait = page.getByTestId("terminal-wait");
      await wait.getByText("TERMİNAL BEKLENİYOR").waitFor();
      // The seconds since the request, against the terminal's 90 s, counted on as it waits.
      const counted = async () => Number(/^TERMİNAL BEKLENİYOR · (\d+) \/ 90 sn/.exec(await wait.textContent())?.[1]);
      await waitUntil(async () => (await counted()) >= 0);
      const first = await counted();
      await waitUntil(async () => (await counted()) > first);
      assert.equal(await wait.getByText("₺45.50").count(), 1);
      for (const name of [/^NAKİT/, /^KART/, "Ödeme Paneli"]) assert.equal(await page.getByRole("button", { name }).isDisabled(), true);
      assert.equal(await saleCount(call), before);

      await terminal.release("APPROVED");
      await page.getByText("SEPET BOŞ").waitFor();
      await paymentEnded(page);
      const [sale] = await call("get_recent_sales");
      assert.deepEqual([sale.payment_method, sale.total_amount], ["CREDIT_CARD", 45.5]);
    } finally {
      await terminal.close();
    }
  });
});

describe("the terminal switched off", () => {
  test("a card payment dials nothing and asks at once; a cash sale goes on without it", async () => {
    const terminal = await loopbackServer("APPROVED");
    try {
      const settings = await call("get_app_settings");
      await call("save_app_settings", { settings: { ...settings, pos_enabled: false, pos_ip: "127.0.0.2", pos_port: terminal.port } });
      const before = await saleCount(call);
      await setQuickReceipt(page, true);
      await cardRefusedAndCancelled(before);

      const mark = await messageMark(page);
      await page.getByRole("button", { name: /^NAKİT/ }).click();
      await localSlipDone(mark);
      const sales = await call("get_recent_sales");
      assert.equal(await saleCount(call), before + 1);
      assert.equal(sales[0].payment_method, "CASH");
      assert.equal(terminal.connections(), 0);
    } finally {
      const settings = await call("get_app_settings");
      await call("save_app_settings", { settings: { ...settings, pos_enabled: true } });
      await terminal.close();
    }
  });
});

describe("where the counter's links lead", () => {
  test("Terazi Ayarı opens the hardware tab; the history and customer buttons open the sale history and the customers", async () => {
    const settingsTab = page.getByTestId("settings-screen").locator('[aria-current="page"]');
    await page.getByRole("button", { name: "ANA MENÜ" }).click();
    await page.getByRole("button", { name: /Bağlantı kontrolü/ }).click();
    await page.getByTestId("settings-screen").waitFor();
    await settingsTab.getByText("Donanım & POS").waitFor();

    for (const [open, screenId, shown] of [
      [() => page.getByRole("button", { name: "Satış Geçmişi" }).click(), "reports-screen", "Fiş no, müşteri adı veya tarih ile arama yapın..."],
      [async () => (await page.getByRole("button", { name: "ANA MENÜ" }).click(), await page.getByRole("button", { name: /Son işlemleri incele/ }).click()), "reports-screen", "Fiş no, müşteri adı veya tarih ile arama yapın..."],
      [() => page.getByRole("button", { name: "Müşteriler" }).click(), "crm-screen", null],
      [async () => (await page.getByRole("button", { name: "ANA MENÜ" }).click(), await page.getByRole("button", { name: /Müşteri bakiyeleri/ }).click()), "crm-screen", null],
    ]) {
      await page.getByRole("button", { name: "Hızlı Satış (POS)" }).click();
      await page.getByTestId("pos-screen").waitFor();
      await open();
      await page.getByTestId(screenId).waitFor();
      if (shown) await page.getByPlaceholder(shown).waitFor();
    }
  });
});
