// A payment at the counter as a cashier lives it: the terminal on loopback holds its answer
// until the test releases it, and whatever the cashier does meanwhile, the sale recorded is the
// basket the terminal was asked to charge. Sales on account read as such on every screen.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { counterWithDevices, fillCoffeeBasket, KAHVE, KASAR, paymentEnded, productOf, saleCount, scan as scanCode, SIMIT, toCounter as counterScreen, useCounter } from "./counter.mjs";
import { customerRecord, messageMark, toastShown, waitUntil } from "./devhost.mjs";

let counter;
let page;
let call;
let terminal;
let printer;
// The two cashiers who take turns at the till; admin's is the store's first password.
const PASSWORDS = { admin: "plover58", kasa2: "kasa-5678" };

// The counter every test finds: its products, the second cashier and a customer (the devices on
// loopback come with counterWithDevices).
const counterOptions = () => ({
  modules: ["finance"],
  products: [KAHVE, SIMIT, KASAR].map(productOf),
  seed: async (call) => {
    await call("save_user", { u: { id: "", branch_id: "main", role_id: "staff", username: "kasa2", full_name: "İkinci Kasiyer", is_active: true }, password: PASSWORDS.kasa2 });
    await call("save_customer", { customer: customerRecord("Ayşe Yılmaz", "11111111110") });
  },
});

useCounter(counterOptions(), (opened) => {
  counter = opened;
  ({ page, call, terminal, printer } = counter);
});

const scan = (text) => scanCode(page, text);

const lines = () => page.getByTestId("basket-line");
const wait = () => page.getByTestId("terminal-wait");
const question = () => page.getByRole("alertdialog", { name: "Ödeme Onaylanmadı" });
const unknown = () => page.getByRole("alertdialog", { name: "Ödeme Sonucu Bilinmiyor" });
const signedIn = () => page.evaluate(() => JSON.parse(localStorage.getItem("auth-storage")).state.user);
const customerId = async () => (await call("get_customers")).find((c) => c.name === "Ayşe Yılmaz").id;

// The basket as the screen shows it: name and quantity of each line, and the total.
async function shownBasket() {
  const names = await page.getByTestId("basket-name").allTextContents();
  const quantities = await page.getByTestId("basket-qty").allTextContents();
  return { lines: names.map((n, i) => [n, quantities[i]]), total: await page.getByTestId("pos-total").textContent() };
}

// Two coffees and a simit, ₺84.05, with a customer chosen for the basket beforehand.
async function fillBasket() {
  await fillCoffeeBasket(page);
  const basket = await shownBasket();
  assert.deepEqual(basket, { lines: [["Filtre Kahve", "2"], ["Simit", "1"]], total: "₺84.05" });
  return basket;
}

const toCounter = () => counterScreen(page);

// How the payment starts: the card button, or the panel's card method and TAHSİLATI BİTİR.
const START = {
  card: async () => page.getByRole("button", { name: /^KART/ }).click(),
  panel: async () => {
    await page.getByRole("button", { name: "Ödeme Paneli" }).click();
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.getByRole("button", { name: "KREDİ KARTI" }).click();
    await panel.getByRole("button", { name: "TAHSİLATI BİTİR" }).click();
  },
};

// What a cashier may try while the terminal holds the payment. `whileAway` rows get the
// terminal's answer while another screen shows and come back to the counter afterwards.
const ACTIONS = [
  ["a scan", "card", async () => {
    // A scanner types into the focused field and ends with Enter: the code is kept, counted, and
    // goes into the basket once the payment has ended.
    await page.getByLabel("Barkod").focus();
    await page.keyboard.type("8690000000035");
    await page.keyboard.press("Enter");
    await page.getByTestId("kept-codes").getByText("1 barkod bekliyor; ödeme bitince eklenecek.").waitFor();
    assert.equal(await page.getByLabel("Barkod").inputValue(), "");
  }, { keeps: ["Kaşar Peyniri", "1"] }],
  ["a tile", "card", async () => {
    await page.getByTestId("product-tile").filter({ hasText: "Kaşar Peyniri" }).click({ force: true });
  }],
  ["SİL", "card", async () => {
    await lines().first().getByRole("button", { name: "SİL" }).click({ force: true });
  }],
  ["+ and −", "card", async () => {
    await lines().first().getByRole("button", { name: "Artır" }).click({ force: true });
    await lines().nth(1).getByRole("button", { name: "Azalt" }).click({ force: true });
  }],
  ["TEMİZLE", "card", async () => {
    await page.getByRole("button", { name: "TEMİZLE", exact: true }).click({ force: true });
  }],
  ["F4", "card", async () => {
    await page.keyboard.press("F4");
  }],
  ["F2 and a customer", "card", async () => {
    await page.keyboard.press("F2");
    const choice = page.getByTestId("customer-choice").first();
    if (await choice.isVisible()) await choice.click({ force: true });
  }],
  ["leaving and returning to the counter", "card", async () => {
    await page.getByRole("button", { name: "Stok & Envanter" }).click();
    await page.getByTestId("stock-screen").waitFor();
    await toCounter();
    await wait().getByText("₺84.05").waitFor();
    assert.equal(await page.getByRole("button", { name: /^KART/ }).isDisabled(), true);
  }],
  ["a second NAKİT and KART", "card", async () => {
    for (const name of [/^NAKİT/, /^KART/, "Ödeme Paneli"]) assert.equal(await page.getByRole("button", { name }).isDisabled(), true);
    await page.keyboard.press("F12");
    await page.keyboard.press("F11");
  }],
  ["a second TAHSİLATI BİTİR and Escape", "panel", async () => {
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    assert.equal(await panel.getByRole("button", { name: "TAHSİLATI BİTİR" }).isDisabled(), true);
    await panel.getByRole("button", { name: "NAKİT" }).click({ force: true });
    await page.keyboard.press("F12");
    await page.keyboard.press("Escape");
    await panel.getByTestId("terminal-wait").waitFor();
  }],
  ["the answer while another screen shows", "card", async () => {
    await page.getByRole("button", { name: "Genel Bakış" }).click();
    await page.getByTestId("dashboard-screen").waitFor();
  }, { whileAway: true }],
  ["a sign-out and the other cashier's sign-in", "card", async () => {
    const next = (await signedIn()).username === "admin" ? "kasa2" : "admin";
    await page.getByRole("button", { name: "Oturumu Kapat" }).click();
    await page.getByRole("button", { name: "Evet, Çıkış Yap" }).click();
    await page.getByLabel("Kullanıcı Adı").fill(next);
    await page.getByLabel("Şifre", { exact: true }).fill(PASSWORDS[next]);
    await page.getByRole("button", { name: "SİSTEME GİRİŞ YAP" }).click();
    await waitUntil(async () => (await signedIn())?.username === next);
    await page.getByRole("button", { name: "Hızlı Satış (POS)" }).waitFor();
  }, { whileAway: true }],
];

// Starts a card payment on the filled basket and runs `action` while the terminal holds it.
async function payingWhile(start, action, whileAway) {
  const asked = terminal.messages.length;
  const salesBefore = await saleCount(call);
  const basket = await fillBasket();
  const cashier = (await signedIn()).id;
  await START[start]();
  await waitUntil(() => terminal.messages.length === asked + 1);
  await wait().first().waitFor();
  await action();
  if (!whileAway) assert.deepEqual(await shownBasket(), basket, "the basket stays as the payment found it");
  assert.equal(terminal.messages.length, asked + 1, "no second payment reached the terminal");
  return { asked, salesBefore, basket, cashier };
}

describe("the cashier during a held card payment", () => {
  for (const [what, start, action, { whileAway = false, keeps = null } = {}] of ACTIONS) {
    test(`approved after ${what}: exactly the sale the terminal charged, without a customer, by its cashier`, async () => {
      const balance = (await call("get_customers")).find((c) => c.name === "Ayşe Yılmaz").balance;
      const { asked, salesBefore, cashier } = await payingWhile(start, action, whileAway);
      terminal.release("APPROVED");
      if (whileAway) {
        await waitUntil(async () => (await saleCount(call)) === salesBefore + 1);
        await toCounter();
      }
      // A code kept during the wait goes into the next basket.
      if (keeps) await waitUntil(async () => JSON.stringify((await shownBasket()).lines) === JSON.stringify([keeps]));
      else await page.getByText("SEPET BOŞ").waitFor();
      await page.getByTestId("payment-running").or(wait()).first().waitFor({ state: "detached" });

      assert.equal(await saleCount(call), salesBefore + 1);
      const [sale] = await call("get_recent_sales");
      assert.deepEqual([sale.payment_method, sale.total_amount, sale.customer_id ?? null], ["CREDIT_CARD", terminal.amount(asked), null]);
      assert.equal(sale.user_id, cashier, "the sale is booked under the cashier who started it");
      assert.equal(sale.total_amount, 84.05);
      const items = await call("get_sale_details", { saleId: sale.id });
      assert.deepEqual(items.map((i) => [i.product_name, i.quantity]).sort(), [["Filtre Kahve", 2], ["Simit", 1]]);
      assert.equal((await call("get_customers")).find((c) => c.name === "Ayşe Yılmaz").balance, balance);
    });

    test(`refused after ${what}, then İptal: nothing recorded and the basket as it was`, async () => {
      const { salesBefore, basket } = await payingWhile(start, action, whileAway);
      terminal.release("DECLINED");
      await question().getByRole("button", { name: "İptal" }).click();
      await question().waitFor({ state: "detached" });
      if (whileAway) await toCounter();
      await page.getByTestId("payment-running").or(wait()).first().waitFor({ state: "detached" });
      assert.equal(await saleCount(call), salesBefore);
      if (keeps) await waitUntil(async () => JSON.stringify((await shownBasket()).lines) === JSON.stringify([...basket.lines, keeps]));
      else assert.deepEqual(await shownBasket(), basket);
      if (start === "panel") await page.getByRole("dialog", { name: "Ödeme Paneli" }).getByRole("button", { name: "Kapat" }).click();
      // The counter takes the next payment.
      assert.equal(await page.getByRole("button", { name: /^NAKİT/ }).isDisabled(), false);
    });
  }
});

describe("a terminal that holds the payment through every action", () => {
  // A program of its own, as the actions change who is signed in.
  let own;
  before(async () => {
    own = await counterWithDevices(counterOptions());
    ({ page, call, terminal, printer } = own);
  });
  after(async () => {
    await own?.close();
    ({ page, call, terminal, printer } = counter);
  });

  test("keeps the basket and the wait through all of them, and records the sale it charged once it answers", { timeout: 180_000 }, async () => {
    const asked = terminal.messages.length;
    const salesBefore = await saleCount(call);
    const basket = await fillBasket();
    await START.card();
    await waitUntil(() => terminal.messages.length === asked + 1);
    // The terminal answers when the test says so, after the last action; the program waits the
    // terminal's own 90 s.
    await wait().getByText(/^TERMİNAL BEKLENİYOR · \d+ \/ 90 sn$/).waitFor();
    for (const [, start, action, { whileAway = false } = {}] of ACTIONS) {
      if (start !== "card") continue;
      await action();
      if (whileAway) await toCounter();
      await wait().waitFor();
    }
    assert.deepEqual(await shownBasket(), basket);
    assert.equal(terminal.messages.length, asked + 1, "no second request");
    assert.equal(await saleCount(call), salesBefore);
    await terminal.release("APPROVED");
    await page.getByText("SEPET BOŞ").waitFor();
    await page.getByTestId("payment-running").or(wait()).first().waitFor({ state: "detached" });
    assert.equal(await saleCount(call), salesBefore + 1);
    const [sale] = await call("get_recent_sales");
    assert.deepEqual([sale.payment_method, sale.total_amount], ["CREDIT_CARD", 84.05]);
  });
});

describe("a terminal that never answers", () => {
  // The terminal's bound is 90 s; a program of its own waits a shorter one (a dev host option).
  // Nothing is done meanwhile: the test only waits for the bound's end. The wait shows this
  // bound; the question after it names the terminal's 90 s all the same.
  const BOUND_MS = 30_000;
  let own;
  before(async () => {
    own = await counterWithDevices({ ...counterOptions(), devhostArgs: ["--payment-reply-ms", String(BOUND_MS)] });
    ({ page, call, terminal, printer } = own);
  });
  after(async () => {
    await own?.close();
    ({ page, call, terminal, printer } = counter);
  });

  test("after the terminal's bound only the cashier's Satışı Kaydet records the sale, without a local slip", { timeout: 180_000 }, async () => {
    const asked = terminal.messages.length;
    const salesBefore = await saleCount(call);
    const basket = await fillBasket();
    await START.card();
    await waitUntil(() => terminal.messages.length === asked + 1);
    // The wait names this program's bound.
    await wait().getByText(/^TERMİNAL BEKLENİYOR · \d+ \/ 30 sn$/).waitFor();
    // The terminal's bound ends the wait.
    const q = unknown();
    await q.waitFor({ timeout: BOUND_MS + 60_000 });
    assert.deepEqual(await shownBasket(), basket);
    await q.getByText("Terminal 90 sn içinde yanıt vermedi. Terminal ₺84.05 tahsil etmiş olabilir: lütfen terminalin fişine bakın.").waitFor();
    assert.equal(await q.getByTestId("payment-question-detail").textContent(), "Fiş ödemenin alındığını gösteriyorsa satışı kaydedin; göstermiyorsa ödemeyi kapatın.");
    assert.equal(await wait().count(), 0, "the wait stops when the question opens");
    // No button has the focus (the question's box takes it as it opens): neither Enter chooses,
    // and KART stays off.
    await waitUntil(() => page.evaluate(() => document.activeElement?.tagName === "DIV"));
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: /^KART/ }).click({ force: true });
    await page.keyboard.press("F11");
    await q.waitFor();
    assert.equal(await page.getByRole("button", { name: /^KART/ }).isDisabled(), true);
    const open = await call("get_open_payment");
    assert.deepEqual([open.state, open.outcome], ["refused", "timeout"], "the payment is still unfinished");
    assert.equal(terminal.messages.length, asked + 1, "no second request");
    assert.equal(await saleCount(call), salesBefore);

    const slips = printer.slips.length;
    const mark = await messageMark(page);
    await q.getByRole("button", { name: "Satışı Kaydet" }).click();
    await toastShown(page, mark, "Satış başarıyla tamamlandı.");
    await page.getByText("SEPET BOŞ").waitFor();
    await waitUntil(async () => (await call("get_open_payment")) === null);
    assert.equal(await saleCount(call), salesBefore + 1);
    const [sale] = await call("get_recent_sales");
    assert.deepEqual([sale.payment_method, sale.total_amount], ["CREDIT_CARD", 84.05]);
    assert.equal(printer.slips.length, slips, "the terminal's slip is the receipt");
    assert.equal(terminal.messages.length, asked + 1);
  });
});

describe("a reply cut short", () => {
  test("asks the same question at once; Ödeme Alınmadı records nothing, and only then does KART ask the terminal again", async () => {
    const asked = terminal.messages.length;
    const salesBefore = await saleCount(call);
    const basket = await fillBasket();
    await START.card();
    await waitUntil(() => terminal.messages.length === asked + 1);
    // The terminal took the request and closed without a word.
    terminal.release("");
    const q = unknown();
    await q.getByText("Terminalin yanıtı eksik veya bozuk geldi. Terminal ₺84.05 tahsil etmiş olabilir: lütfen terminalin fişine bakın.").waitFor();
    await page.keyboard.press("Enter");
    await page.keyboard.press("F11");
    assert.equal((await call("get_open_payment")).outcome, "unknown");
    assert.equal(terminal.messages.length, asked + 1);

    await q.getByRole("button", { name: "Ödeme Alınmadı" }).click();
    await q.waitFor({ state: "detached" });
    await waitUntil(async () => !(await page.getByRole("button", { name: /^KART/ }).isDisabled()));
    assert.equal(await saleCount(call), salesBefore);
    assert.deepEqual(await shownBasket(), basket);
    assert.equal(await call("get_open_payment"), null);
    await START.card();
    await waitUntil(() => terminal.messages.length === asked + 2);
    terminal.release("DECLINED");
    await question().getByRole("button", { name: "İptal" }).click();
    await question().waitFor({ state: "detached" });
    assert.equal(await saleCount(call), salesBefore);
  });
});

// The sale's success toast shown after `mark`: its title, text and icon.
const successToast = (mark) => toastShown(page, mark, "Satış başarıyla tamamlandı.");

describe("the terminal's answer", () => {
  test("comes with the sale's success after an approval", async () => {
    const asked = terminal.messages.length;
    await fillBasket();
    const mark = await messageMark(page);
    await START.card();
    await waitUntil(() => terminal.messages.length === asked + 1);
    terminal.release("APPROVED");
    assert.deepEqual(await successToast(mark), { title: "Satış başarıyla tamamlandı.", text: "İşlem Başarılı (GENERIC). Fiş ÖKC üzerinden kesildi.", icon: "success" });
    await page.getByText("SEPET BOŞ").waitFor();
  });

  test("comes with a warning after a simulation, which asks no terminal", async () => {
    const settings = await call("get_app_settings");
    await call("save_app_settings", { settings: { ...settings, pos_ip: "127.0.0.1" } });
    try {
      const asked = terminal.messages.length;
      const salesBefore = await saleCount(call);
      await fillBasket();
      const mark = await messageMark(page);
      await START.card();
      assert.deepEqual(await successToast(mark), {
        title: "Satış başarıyla tamamlandı.",
        text: "SİMÜLASYON MODU: GENERIC terminali üzerinden 84.05 TL CREDIT_CARD tahsilatı simüle edildi.",
        icon: "warning",
      });
      await page.getByText("SEPET BOŞ").waitFor();
      assert.equal(await saleCount(call), salesBefore + 1);
      assert.equal(terminal.messages.length, asked);
    } finally {
      await call("save_app_settings", { settings });
    }
  });
});

describe("a sale on account", () => {
  test("reads CARİ on the dashboard, in the quick view and in the cash book; the chooser shows the new balance", async () => {
    const id = await customerId();
    const revenueBefore = (await call("get_dashboard_stats")).today_revenue;
    await fillBasket();
    await page.keyboard.press("F2");
    const picker = page.getByRole("dialog", { name: "Müşteri Seç" });
    await picker.getByLabel("Müşteri Ara").fill("ayşe");
    await picker.getByTestId("customer-choice").filter({ hasText: "Ayşe Yılmaz" }).click();
    const panel = page.getByRole("dialog", { name: "Ödeme Paneli" });
    await panel.getByTestId("panel-customer").getByText("Ayşe Yılmaz").waitFor();
    const slips = printer.slips.length;
    const mark = await messageMark(page);
    await panel.getByRole("button", { name: "TAHSİLATI BİTİR" }).click();
    await toastShown(page, mark, "Satış başarıyla tamamlandı.");
    await page.getByText("SEPET BOŞ").waitFor();
    await waitUntil(() => printer.slips.length === slips + 1);

    const [sale] = await call("get_recent_sales");
    assert.deepEqual([sale.payment_method, sale.customer_id, sale.total_amount], ["ACCOUNT", id, 84.05]);
    assert.ok(Math.abs((await call("get_dashboard_stats")).today_revenue - (revenueBefore + 84.05)) < 1e-9, "the day's revenue counts it");
    const number = "#" + sale.id.slice(-6).toUpperCase();

    // The chooser, opened again in the same visit, reads the balance the sale left. F2 does
    // nothing while the payment's run is still open after its sale is recorded.
    await paymentEnded(page);
    await page.keyboard.press("F2");
    await picker.getByTestId("customer-choice").filter({ hasText: "Ayşe Yılmaz" }).getByText("₺84.05").waitFor();
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Genel Bakış" }).click();
    const recent = page.getByTestId("recent-sale").filter({ hasText: number });
    await recent.getByText("CARİ", { exact: true }).waitFor();

    await page.getByRole("button", { name: "Fişler & Raporlar" }).click();
    const quick = page.getByTestId("reports-screen").getByRole("button", { name: new RegExp(number) });
    await quick.getByText(/· CARİ$/).waitFor();
    await quick.getByText("Cariye Yazıldı").waitFor();
    assert.equal(await quick.getByText("Tahsil Edildi").count(), 0);

    await page.getByRole("button", { name: "Finans & Kasa" }).click();
    await page.getByRole("tab", { name: "Günlük Kasa (İşlemler)" }).click();
    const row = page.getByTestId("finance-row").filter({ hasText: "+84,05 TL" }).filter({ hasText: "CARİ" });
    await row.first().waitFor();
    // The card sales of the table above read in Turkish too.
    await page.getByTestId("finance-row").filter({ hasText: "KREDİ KARTI" }).first().waitFor();
    assert.equal(await page.getByTestId("finance-row").filter({ hasText: "ACCOUNT" }).count(), 0);
  });
});
