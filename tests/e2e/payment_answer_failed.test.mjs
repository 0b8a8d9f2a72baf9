// A cashier's answer to a payment question that cannot be carried out, in Chromium against a
// fresh dev host with its terminal on loopback: the question stays, and under it the failed try
// is told with the page's clock at its answer and the error's text, replaced at each try.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { describe, test } from "node:test";
import { fillCoffeeBasket, KAHVE, productOf, saleCount, SIMIT, useCounter } from "./counter.mjs";
import { waitUntil } from "./devhost.mjs";

let counter;
let page;
let call;
let terminal;

useCounter({ products: [KAHVE, SIMIT].map(productOf) }, (opened) => {
  counter = opened;
  ({ page, call, terminal } = counter);
});

const question = (name) => page.getByRole("alertdialog", { name });

// KART on two coffees and a simit; resolves once the terminal holds the request.
async function cardHeld() {
  const asked = terminal.messages.length;
  const sales = await saleCount(call);
  await fillCoffeeBasket(page);
  await page.getByRole("button", { name: /^KART/ }).click();
  await waitUntil(() => terminal.messages.length === asked + 1);
  await page.getByTestId("terminal-wait").waitFor();
  return { asked: asked + 1, sales };
}

// "HH:MM:SS" on the local clock, which the page shares.
const clockTime = (ms) => {
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
};

// Presses `button` of the question `q` (by a click, or Enter on it when it has the focus) and
// answers the line told under the question once the answer has come back, after checking that it
// names a second between the press and its end and that the question is still there.
async function failedTry(q, button, { byKey = false } = {}) {
  const told = q.getByTestId("payment-question-retry");
  const before = (await told.count()) > 0 ? await told.textContent() : null;
  // Each try must be told by its own time: the clock is past the second told last.
  if (before) await waitUntil(() => clockTime(Date.now()) !== before.slice(0, 8));
  const from = Date.now();
  if (byKey) {
    await q.getByRole("button", { name: button }).focus();
    await page.keyboard.press("Enter");
  } else await q.getByRole("button", { name: button }).click();
  await waitUntil(async () => (await told.count()) > 0 && (await told.textContent()) !== before);
  const to = Date.now();
  const line = await told.textContent();
  const m = /^(\d\d:\d\d:\d\d) denemesi başarısız: (.+)$/.exec(line);
  assert.ok(m, line);
  let inside = false;
  for (let t = from - (from % 1000); t <= to; t += 1000) inside ||= clockTime(t) === m[1];
  assert.ok(inside, `${line} is not the time of the try`);
  await q.waitFor();
  return m[2];
}

describe("an answer the store refuses", () => {
  // A fault of the store that lasts, as a full disk would be: every write of a payment or a sale
  // fails with the engine's text, until the triggers are dropped again.
  const FAULT = "database or disk is full";
  const WRITES = ["payments", "sales"].flatMap((table) => ["INSERT", "UPDATE"].map((op) => [table, op]));
  const sql = (text) => execFileSync("python3", ["-c", "import sqlite3,sys\nc=sqlite3.connect(sys.argv[1], isolation_level=None)\nc.executescript(sys.argv[2])", join(counter.dataDir(), "tarnik.db"), text]);

  test("after a terminal that said PROCESSING and hung up: Satışı Kaydet refused twice and Ödeme Alınmadı once, each told with its time; the sale is recorded once the store takes it", async () => {
    const held = await cardHeld();
    await terminal.release("PROCESSING");
    const q = question("Ödeme Sonucu Bilinmiyor");
    await q.waitFor();
    const text = await q.locator("#payment-question-text").textContent();
    assert.equal(await q.getByTestId("payment-question-retry").count(), 0, "no try of the cashier's yet");
    sql(WRITES.map(([t, op]) => `CREATE TRIGGER fault_${t}_${op} BEFORE ${op} ON ${t} BEGIN SELECT RAISE(ABORT, '${FAULT}'); END;`).join("\n"));
    try {
      for (const [button, byKey] of [
        ["Satışı Kaydet", true],
        ["Satışı Kaydet", false],
        ["Ödeme Alınmadı", false],
      ]) {
        const why = await failedTry(q, button, { byKey });
        assert.ok(why.includes(FAULT), why);
        assert.equal(await q.locator("#payment-question-text").textContent(), text, "the question stays as it was");
        assert.equal(await saleCount(call), held.sales);
      }
      assert.notEqual(await call("get_open_payment"), null, "the payment is still open");
    } finally {
      sql(WRITES.map(([t, op]) => `DROP TRIGGER IF EXISTS fault_${t}_${op};`).join("\n"));
    }
    await q.getByRole("button", { name: "Satışı Kaydet" }).click();
    await page.getByText("SEPET BOŞ").waitFor();
    await waitUntil(async () => (await call("get_open_payment")) === null);
    assert.equal(await saleCount(call), held.sales + 1);
    assert.equal(terminal.messages.length, held.asked, "the terminal was asked once");
    const [sale] = await call("get_recent_sales");
    assert.deepEqual([sale.payment_method, sale.total_amount], ["CREDIT_CARD", 84.05]);
  });
});

describe("an answer whose call is dropped", () => {
  test("İptal on Ödeme Onaylanmadı is told as failed and the question stays; the next İptal ends the payment", async () => {
    const held = await cardHeld();
    await terminal.release("DECLINED");
    const q = question("Ödeme Onaylanmadı");
    await q.waitFor();
    // The page's calls that answer the question never reach the program.
    const drop = (route) => (JSON.parse(route.request().postData() ?? "{}").cmd === "resolve_payment" ? route.abort("connectionreset") : route.fallback());
    await page.route("**/__ipc", drop);
    try {
      const why = await failedTry(q, "İptal", { byKey: true });
      assert.notEqual(why.trim(), "");
      assert.equal((await call("get_open_payment"))?.state, "refused", "the payment is still open");
    } finally {
      await page.unroute("**/__ipc", drop);
    }
    await q.getByRole("button", { name: "İptal" }).click();
    await q.waitFor({ state: "detached" });
    await waitUntil(async () => (await call("get_open_payment")) === null);
    assert.equal(await page.getByTestId("basket-line").count(), 2);
    assert.equal(await saleCount(call), held.sales);
    assert.equal(terminal.messages.length, held.asked);
  });
});
