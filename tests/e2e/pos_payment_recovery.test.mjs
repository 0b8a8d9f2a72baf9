// A card payment that outlives its page: the terminal on loopback holds the payment while the
// page reloads, navigates away or the program is killed, and only then answers. Whatever
// happened, the terminal is asked once, an approval is recorded once and a refusal never.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { describe, test } from "node:test";
import { emptyBasket, fillCoffeeBasket, KAHVE, productOf, saleCount, scan as scanCode, SIMIT, toCounter as counterScreen, useCounter } from "./counter.mjs";
import { messageMark, openMessages, toastShown, waitUntil } from "./devhost.mjs";

let counter;
let page;
let call;
let terminal;

useCounter(
  {
    products: [KAHVE, SIMIT].map(productOf),
    seed: (call) => call("save_user", { u: { id: "", branch_id: "main", role_id: "staff", username: "kasa2", full_name: "İkinci Kasiyer", is_active: true }, password: "kasa-5678" }),
  },
  (opened) => {
    counter = opened;
    ({ page, call, terminal } = counter);
  },
);

const lines = () => page.getByTestId("basket-line");
const wait = () => page.getByTestId("terminal-wait");
const question = (name) => page.getByRole("alertdialog", { name });

const scan = (text) => scanCode(page, text);
const toCounter = () => counterScreen(page);

// Two coffees and a simit, ₺84.05.
async function fillBasket() {
  await fillCoffeeBasket(page);
  assert.equal(await page.getByTestId("pos-total").textContent(), "₺84.05");
}

// KART on the filled basket; resolves once the terminal holds the request.
async function cardHeld() {
  const asked = terminal.messages.length;
  const sales = await saleCount(call);
  await fillBasket();
  await page.getByRole("button", { name: /^KART/ }).click();
  await waitUntil(() => terminal.messages.length === asked + 1);
  await wait().waitFor();
  return { asked: asked + 1, sales };
}

// The counter after the payment ended without a sale: the basket as it was, ready to pay.
async function basketKept() {
  await page.getByRole("alertdialog").or(wait()).first().waitFor({ state: "detached" });
  assert.equal(await lines().count(), 2);
  assert.equal(await page.getByTestId("pos-total").textContent(), "₺84.05");
  await waitUntil(async () => !(await page.getByRole("button", { name: /^KART/ }).isDisabled()));
  assert.equal(await call("get_open_payment"), null);
}

async function oneSaleOf(amount, { sales, asked }) {
  await page.getByText("SEPET BOŞ").waitFor();
  assert.equal(await saleCount(call), sales + 1);
  assert.equal(terminal.messages.length, asked, "the terminal was asked once");
  const [sale] = await call("get_recent_sales");
  assert.deepEqual([sale.payment_method, sale.total_amount], ["CREDIT_CARD", amount]);
  await waitUntil(async () => (await call("get_open_payment")) === null);
}

// How the page goes away while the terminal holds the payment, and how it comes back.
const AWAY = {
  reload: { leave: async () => page.reload(), back: async () => undefined },
  back: { leave: async () => page.goto("about:blank"), back: async () => page.goBack() },
};

describe("a page that reloads during the wait", () => {
  test("finds the payment still waiting, then records the approval once", async () => {
    const held = await cardHeld();
    await page.reload();
    await toCounter();
    await wait().getByText("₺84.05").waitFor();
    assert.equal(await lines().count(), 2);
    assert.equal(await page.getByRole("button", { name: /^KART/ }).isDisabled(), true);
    terminal.release("APPROVED");
    await oneSaleOf(84.05, held);
  });

  test("finds the payment still waiting, then asks about the refusal and records nothing", async () => {
    const held = await cardHeld();
    await page.reload();
    await toCounter();
    await wait().waitFor();
    terminal.release("DECLINED");
    const q = question("Ödeme Onaylanmadı");
    assert.equal(await q.getByTestId("payment-question-detail").textContent(), "Terminal yanıtı: DECLINED");
    await q.getByRole("button", { name: "İptal" }).click();
    await basketKept();
    assert.equal(await saleCount(call), held.sales);
    assert.equal(terminal.messages.length, held.asked);
  });
});

describe("an answer that arrives with no page", () => {
  for (const [how, { leave, back }] of Object.entries(AWAY)) {
    test(`after a ${how}: an approval is recorded by itself and shown when the counter opens`, async () => {
      const held = await cardHeld();
      await leave();
      // Marked on the page that came after the leave: a page loaded again keeps no earlier ones.
      const mark = await messageMark(page);
      terminal.release("APPROVED");
      await waitUntil(async () => (await saleCount(call)) === held.sales + 1);
      await back();
      await toCounter();
      await toastShown(page, mark, "Ödeme kaydedildi: ₺84.05");
      await oneSaleOf(84.05, held);
    });

    test(`after a ${how}: a refusal is asked about when the counter opens`, async () => {
      const held = await cardHeld();
      await leave();
      terminal.release("NOT APPROVED");
      await waitUntil(async () => (await call("get_open_payment"))?.state === "refused");
      await back();
      await toCounter();
      await question("Ödeme Onaylanmadı").getByRole("button", { name: "İptal" }).click();
      await basketKept();
      assert.equal(await saleCount(call), held.sales);
    });
  }
});

// Whoever comes back to the program first meets the question, without opening the counter.
const RETURN = {
  // The page reloads still signed in.
  "signed in": async () => {
    await page.reload();
  },
  // Signed out before the crash, the store's counter module switched off meanwhile: a staff
  // cashier signs in.
  "a staff sign-in with the counter's module off": async () => {
    const settings = await call("get_app_settings");
    await call("save_app_settings", { settings: { ...settings, enabled_modules: settings.enabled_modules.filter((m) => m !== "pos") } });
    await page.reload();
    await page.getByLabel("Kullanıcı Adı").fill("kasa2");
    await page.getByLabel("Şifre", { exact: true }).fill("kasa-5678");
    await page.getByRole("button", { name: "SİSTEME GİRİŞ YAP" }).click({ timeout: 30_000 });
    assert.equal(await page.getByRole("button", { name: "Hızlı Satış (POS)" }).count(), 0);
  },
};

describe("a program killed during the wait", () => {
  for (const [slip, button, recorded, back] of [
    ["APPROVED", "Satışı Kaydet", true, "signed in"],
    ["DECLINED", "Ödeme Alınmadı", false, "a staff sign-in with the counter's module off"],
  ]) {
    test(`after ${back} the counter opens with the question; ${button} after ${slip}`, async () => {
      const held = await cardHeld();
      const signOut = back !== "signed in";
      if (signOut) {
        await page.getByRole("button", { name: "Oturumu Kapat" }).click();
        await page.getByRole("button", { name: "Evet, Çıkış Yap" }).click();
        await page.getByLabel("Kullanıcı Adı").waitFor();
      }
      // The program ends with the terminal holding the payment; the terminal's slip says `slip`.
      await counter.crashHost();
      const settings = await call("get_app_settings");
      try {
        await RETURN[back]();
        const q = question("Ödeme Sonucu Bilinmiyor");
        await q.getByText("Terminalin yanıtı beklenirken ödeme yarıda kaldı. Terminal ₺84.05 tahsil etmiş olabilir: lütfen terminalin fişine bakın.").waitFor({ timeout: 30_000 });
        await page.getByTestId("pos-screen").waitFor();
        assert.equal(await page.getByRole("heading", { level: 1 }).textContent(), "Hızlı Satış (POS)");
        assert.equal(terminal.messages.length, held.asked, "nothing was asked again on the way back");
        await q.getByRole("button", { name: button }).click();
        if (recorded) await oneSaleOf(84.05, held);
        else {
          await q.waitFor({ state: "detached" });
          await basketKept();
          assert.equal(await saleCount(call), held.sales);
        }
      } finally {
        await call("save_app_settings", { settings });
      }
    });
  }
});

describe("the question after a refusal", () => {
  test("a scan presses nothing; the cashier's Enter on İptal ends the payment, and the code kept is then looked up", async () => {
    const held = await cardHeld();
    terminal.release("DECLINED - NOT OK");
    const q = question("Ödeme Onaylanmadı");
    await q.getByText("Terminal ödemeyi onaylamadı. İşleme manuel (pos cihazı olmadan) devam edilip yerel yazıcıdan bilgi fişi kesilsin mi?").waitFor();
    assert.equal(await q.getByTestId("payment-question-detail").textContent(), "Terminal yanıtı: DECLINED - NOT OK");
    // The question puts the focus on İptal as it opens.
    await waitUntil(() => page.evaluate(() => document.activeElement?.textContent === "İptal"));
    assert.equal(await wait().count(), 0, "the wait stops when the question opens");
    await page.keyboard.type("8690000000035", { delay: 7 });
    await page.keyboard.press("Enter");
    await q.getByText("1 barkod bekliyor; pencere kapanınca eklenecek.").waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "İptal");
    await page.keyboard.press("Enter");
    // The code, unknown here, is told once the payment has ended.
    const unknown = openMessages(page).filter({ hasText: "Ürün Bulunamadı" });
    await unknown.waitFor();
    await waitUntil(() => page.evaluate(() => document.activeElement?.closest(".swal2-popup") !== null));
    await page.keyboard.press("Enter");
    await unknown.waitFor({ state: "detached" });
    await basketKept();
    assert.equal(await saleCount(call), held.sales);
    assert.equal(terminal.messages.length, held.asked);
  });
});

describe("an approval the store cannot take at once", () => {
  test("keeps the wait while another program holds the store, then records the sale once, without asking the terminal again", async () => {
    const held = await cardHeld();
    // Another program holds the store's write lock when the approval arrives.
    const locker = spawn("python3", ["-c", "import sqlite3,sys\nc=sqlite3.connect(sys.argv[1], isolation_level=None)\nc.execute('BEGIN IMMEDIATE')\nprint('locked', flush=True)\nsys.stdin.read()\nc.execute('ROLLBACK')", join(counter.dataDir(), "tarnik.db")], { stdio: ["pipe", "pipe", "inherit"] });
    await new Promise((resolve) => locker.stdout.once("data", resolve));
    await terminal.release("APPROVED");
    // The program has the approval and cannot write it yet: the payment is still charged.
    await wait().waitFor();
    assert.equal(await page.getByRole("button", { name: /^KART/ }).isDisabled(), true);
    assert.equal(await saleCount(call), held.sales);
    locker.stdin.end();
    await new Promise((resolve) => locker.on("exit", resolve));
    await oneSaleOf(84.05, held);
  });
});

describe("an approval the store cannot write", () => {
  // A fault of the store that lasts, as a full disk would be: every write of a payment or a sale
  // fails with the engine's text, until the triggers are dropped again.
  const FAULT = "database or disk is full";
  const WRITES = ["payments", "sales"].flatMap((table) => ["INSERT", "UPDATE"].map((op) => [table, op]));
  // "HH:MM:SS" on the local clock, which the page shares.
  const clockTime = (ms) => {
    const d = new Date(ms);
    return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
  };
  // Whether `line` tells a failed try with the fault's text, at a second from `from` to `to`.
  const toldWithin = (line, from, to) => {
    const m = /^(\d\d:\d\d:\d\d) denemesi de başarısız: (.*)$/.exec(line);
    if (!m || m[2] !== FAULT) return false;
    for (let t = from - (from % 1000); t <= to; t += 1000) if (clockTime(t) === m[1]) return true;
    return false;
  };
  const sql = (text) => execFileSync("python3", ["-c", "import sqlite3,sys\nc=sqlite3.connect(sys.argv[1], isolation_level=None)\nc.executescript(sys.argv[2])", join(counter.dataDir(), "tarnik.db"), text]);

  test("is asked about as a sale the store refused, each failed try told with its time, and recorded once the store takes it, without asking the terminal again", async () => {
    const held = await cardHeld();
    sql(WRITES.map(([t, op]) => `CREATE TRIGGER fault_${t}_${op} BEFORE ${op} ON ${t} BEGIN SELECT RAISE(ABORT, '${FAULT}'); END;`).join("\n"));
    try {
      terminal.release("APPROVED");
      const q = question("Ödeme Hatası");
      await q.getByText("Terminal ₺84.05 tahsil etti, ancak satış kaydedilemedi.").waitFor();
      assert.equal(await q.getByTestId("payment-question-detail").textContent(), FAULT);
      assert.equal(await wait().count(), 0, "the terminal has answered: no wait is shown");
      const retry = q.getByTestId("payment-question-retry");
      assert.equal(await retry.count(), 0, "no try of the cashier's yet");
      // Recording again while the fault lasts meets the store's text again, and the question
      // tells this try with the page's clock at its answer.
      let from = Date.now();
      await q.getByRole("button", { name: "Tekrar Kaydet" }).click();
      await waitUntil(async () => (await q.getByRole("button", { name: "Tekrar Kaydet" }).getAttribute("aria-disabled")) === "false");
      await retry.waitFor();
      const first = await retry.textContent();
      assert.ok(toldWithin(first, from, Date.now()), first);
      assert.equal(await q.getByTestId("payment-question-detail").textContent(), FAULT);
      assert.equal(await saleCount(call), held.sales);
      // Each try is told: the next Enter on the focused button, once the clock has gone past
      // the second told, shows its own time.
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Tekrar Kaydet");
      await waitUntil(() => clockTime(Date.now()) !== first.slice(0, 8));
      from = Date.now();
      await page.keyboard.press("Enter");
      await waitUntil(async () => (await retry.textContent()) !== first);
      const second = await retry.textContent();
      assert.ok(toldWithin(second, from, Date.now()), second);
      assert.equal(await saleCount(call), held.sales);
    } finally {
      sql(WRITES.map(([t, op]) => `DROP TRIGGER IF EXISTS fault_${t}_${op};`).join("\n"));
    }
    // The desk's own next try records it.
    await oneSaleOf(84.05, held);
  });
});

describe("amounts in whole kuruş", () => {
  test("3 × ₺35.90 is charged, stored and itemised as ₺107.70", async () => {
    await toCounter();
    await emptyBasket(page);
    const asked = terminal.messages.length;
    const sales = await saleCount(call);
    const mark = await messageMark(page);
    await scan("3*8690000000011");
    await toastShown(page, mark, "3 adet Filtre Kahve sepete eklendi.");
    assert.equal(await page.getByTestId("pos-total").textContent(), "₺107.70");
    await page.getByRole("button", { name: /^KART/ }).click();
    await waitUntil(() => terminal.messages.length === asked + 1);
    assert.equal(terminal.messages[asked], "SALE|107.70|CREDIT_CARD|TRY\n");
    terminal.release("APPROVED");
    await oneSaleOf(107.7, { sales, asked: asked + 1 });
    const [sale] = await call("get_recent_sales");
    assert.deepEqual((await call("get_sale_details", { saleId: sale.id })).map((i) => i.total_price), [107.7]);
  });
});
