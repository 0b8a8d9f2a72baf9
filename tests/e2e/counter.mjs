// The counter screen's end-to-end set-up, shared by its test files: a dev host of its own with
// the first run finished, products seeded, and the counter open in Chromium as the seeded
// administrator.
import { after, before } from "node:test";
import { messageMark, openMessages, openScreen, productRecord, silentScale, toastShown, toastsSince, waitUntil } from "./devhost.mjs";
import { deviceSettings, heldTerminal, loopbackPrinter } from "./peers.mjs";

// `settings` and `modules` go to the first run; each of `products` is laid over productRecord();
// `seed(call)` records whatever else the counter should find when it opens; `devhostArgs` are the
// dev host's command-line options. Answers the page, the command caller, putOnScale(kg) (a stable
// weight of `kg` kilograms from the scale, once the counter shows it) and close(), which stops
// all it started.
export async function openCounter({ settings = {}, modules = [], products = [], seed, devhostArgs = [] } = {}) {
  // A scale on loopback that stays connected and silent: the built-in address would fail every
  // few seconds, and each failure's "scale-status" would drop the weight a test emits.
  const scalePeer = await silentScale();
  let counter;
  try {
    counter = await openScreen({
      button: "Hızlı Satış (POS)",
      screen: "pos-screen",
      modules,
      devhostArgs,
      settings: { ...settings, scale_mode: "ETHERNET", scale_ip: "127.0.0.1", scale_port: scalePeer.port },
      seed: async (call) => {
        for (const p of products) await call("save_product", { product: productRecord(p) });
        await seed?.(call);
      },
    });
    await counter.page.getByTestId("product-tile").first().waitFor();
  } catch (err) {
    await counter?.close();
    await scalePeer.close();
    throw err;
  }
  return {
    ...counter,
    // `readAtMs`: the native side's stamp of when it read the weight (wall clock, ms).
    async putOnScale(kg, { readAtMs } = {}) {
      const stamp = readAtMs === undefined ? {} : { read_at_ms: readAtMs };
      await counter.call("plugin:event|emit", { event: "scale-weight", payload: { value: kg, unit: "kg", is_stable: true, ...stamp } });
      await waitUntil(async () => (await counter.page.getByTestId("weight-box").textContent()).includes(kg.toFixed(3)));
    },
    async close() {
      await counter.close();
      await scalePeer.close();
    },
  };
}

// The counter with its payment terminal (heldTerminal) and receipt printer (loopbackPrinter) on
// loopback, set in its settings before any payment is started. `shortcuts` become the stored
// shortcut keys, and `settings` (an object, or a function of { terminal, printer } answering one
// or its promise) are laid over the devices' settings; the other options are openCounter's.
// Answers openCounter's answer with the terminal and the printer; close() stops them too.
export async function counterWithDevices({ shortcuts, settings = {}, ...options } = {}) {
  const terminal = await heldTerminal();
  let printer;
  let counter;
  try {
    printer = await loopbackPrinter();
    const own = typeof settings === "function" ? await settings({ terminal, printer }) : settings;
    counter = await openCounter({ ...options, settings: { ...deviceSettings(terminal, printer), ...(shortcuts ? { shortcuts } : {}), ...own } });
  } catch (err) {
    await printer?.close();
    await terminal.close();
    throw err;
  }
  return {
    ...counter,
    terminal,
    printer,
    async close() {
      await counter.close();
      await terminal.close();
      await printer.close();
    },
  };
}

// A test file's counter: counterWithDevices(options) opened before the file's tests and closed
// after them. `opened(counter)` runs once it is open, for the file to take what it uses of it.
export function useCounter(options, opened) {
  let counter;
  before(async () => {
    counter = await counterWithDevices(options);
    await opened(counter);
  });
  after(() => counter?.close());
}

// The barcodes of the counter files' products.
export const KAHVE = "8690000000011";
export const SIMIT = "8690000000028";
export const KASAR = "8690000000035";
export const PEYNIR = "2000000000015";

// The products of the counter's key and scanner files: three counted ones and one sold by weight.
export const SCANNER_PRODUCTS = [
  { name: "Filtre Kahve", barcode: KAHVE, sale_price: 35.9 },
  { name: "Simit", barcode: SIMIT, sale_price: 12.25 },
  { name: "Kaşar Peyniri", barcode: KASAR, sale_price: 1234.5 },
  { name: "Beyaz Peynir", barcode: PEYNIR, unit: "Kg", sale_price: 200 },
];

// The one of SCANNER_PRODUCTS whose barcode is `code`, for a file that seeds only some of them.
export const productOf = (code) => SCANNER_PRODUCTS.find((p) => p.barcode === code);

// The sales recorded today, read through the command caller `call`: the recent list stops at
// ten, the day's count does not.
export const saleCount = async (call) => (await call("get_daily_summary")).transaction_count;

// What a counter test reads and does on the page that `pageOf()` answers (called at each use, so
// it may be the page a `before` opens later): the barcode field, whether it has the focus, its
// text and what of it is selected; the open message titled `title` and whether a message has the
// focus; the basket's lines as [name, quantity] in order; and scan(code), what a keyboard-wedge
// scanner sends wherever the focus is: the characters at 7 ms a key, then Enter.
export function counterView(pageOf) {
  const field = () => pageOf().getByLabel("Barkod", { exact: true });
  return {
    field,
    fieldHasFocus: () => field().evaluate((el) => el === document.activeElement),
    fieldState: () => field().evaluate((el) => ({ value: el.value, selected: el.value.slice(el.selectionStart, el.selectionEnd) })),
    message: (title) => openMessages(pageOf()).filter({ has: pageOf().locator(".swal2-title", { hasText: title }) }),
    messageHasFocus: () => pageOf().evaluate(() => document.activeElement?.closest(".swal2-popup") !== null),
    async shownLines() {
      const names = await pageOf().getByTestId("basket-name").allTextContents();
      const quantities = await pageOf().getByTestId("basket-qty").allTextContents();
      return names.map((n, i) => [n, quantities[i]]);
    },
    async scan(code) {
      await pageOf().keyboard.type(code, { delay: 7 });
      await pageOf().keyboard.press("Enter");
    },
    // Whether the sale was cancelled after `mark` (messageMark): among the toasts shown, since
    // the next toast replaces one at once.
    cancelledSince: async (mark) => (await toastsSince(pageOf(), mark)).includes("Satış İptal Edildi"),
  };
}

// Records into `into` every barcode the page looks up, in order.
export function recordLookUps(page, into) {
  page.on("request", (r) => {
    if (r.method() !== "POST" || new URL(r.url()).pathname !== "/__ipc") return;
    const body = JSON.parse(r.postData());
    if (body.cmd === "search_product") into.push(body.args.barcode);
  });
}

// What a scanner does: the code in the barcode field, then Enter.
export async function scan(page, text) {
  const field = page.getByLabel("Barkod");
  await field.fill(text);
  await field.press("Enter");
}

// Opens the counter from the sidebar, unless it shows already. After a load or a sign-in the
// shell may open it by itself for an unfinished payment, whose question then covers the sidebar.
export async function toCounter(page) {
  const pos = page.getByTestId("pos-screen");
  const button = page.getByRole("button", { name: "Hızlı Satış (POS)" });
  for (let attempt = 1; ; attempt++) {
    await pos.or(button).first().waitFor({ timeout: 30_000 });
    if (await pos.isVisible()) return;
    try {
      await button.click({ timeout: 5_000 });
    } catch (err) {
      if (attempt === 6) throw err;
      continue;
    }
    await pos.waitFor();
    return;
  }
}

// Empties the counter's basket with TEMİZLE, if it holds anything.
export async function emptyBasket(page) {
  if ((await page.getByTestId("basket-line").count()) > 0) {
    await page.getByRole("button", { name: "TEMİZLE", exact: true }).click();
    await page.getByText("SEPET BOŞ").waitFor();
  }
}

// An empty basket, the barcode field focused and empty, and `lookedUp` (recordLookUps's list)
// emptied. The basket is emptied by F4, the built-in clear_basket key.
export async function freshCounter(page, lookedUp) {
  const { fieldHasFocus } = counterView(() => page);
  await waitUntil(fieldHasFocus);
  if ((await page.getByTestId("basket-line").count()) > 0) {
    await page.keyboard.press("F4");
    await page.getByText("SEPET BOŞ").waitFor();
  }
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Delete");
  lookedUp.length = 0;
}

// A simit, scanned, in an emptied basket, the barcode field focused and empty; resolves once its
// line and its toast have shown.
export async function simitBasket(page) {
  const { fieldHasFocus, scan } = counterView(() => page);
  await waitUntil(fieldHasFocus);
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Delete");
  await emptyBasket(page);
  await waitUntil(fieldHasFocus);
  const mark = await messageMark(page);
  await scan(SIMIT);
  await page.getByTestId("basket-line").waitFor();
  await toastShown(page, mark, "Simit sepete eklendi.");
}

// Two coffees (8690000000011) and a simit (8690000000028) in an emptied basket, ₺84.05.
export async function fillCoffeeBasket(page) {
  await toCounter(page);
  const lines = page.getByTestId("basket-line");
  await emptyBasket(page);
  const mark = await messageMark(page);
  await scan(page, "2*8690000000011");
  await toastShown(page, mark, "2 adet Filtre Kahve sepete eklendi.");
  await scan(page, "8690000000028");
  await lines.nth(1).waitFor();
}

// Waits until the page's payment run has let go. The basket empties before that, and while the
// run holds, a scan or a new payment is refused.
export async function paymentEnded(page) {
  await page.getByTestId("payment-running").or(page.getByTestId("terminal-wait")).first().waitFor({ state: "detached" });
}

// Sets the counter's quick-receipt toggle to `on`.
export async function setQuickReceipt(page, on) {
  const wanted = page.getByRole("button", { name: on ? "HIZLI FİŞ: AÇIK" : "HIZLI FİŞ: KAPALI" });
  const other = page.getByRole("button", { name: on ? "HIZLI FİŞ: KAPALI" : "HIZLI FİŞ: AÇIK" });
  await wanted.or(other).first().waitFor();
  if (await other.isVisible()) await other.click();
  await wanted.waitFor();
}

// Holds the dev host's answer to the look-up of `code` until release(); `asked` resolves once the
// page has asked.
export async function holdLookUp(page, code) {
  let release;
  let arrived;
  const held = new Promise((resolve) => (release = resolve));
  const asked = new Promise((resolve) => (arrived = resolve));
  let answered;
  const handler = async (route) => {
    const body = JSON.parse(route.request().postData() ?? "{}");
    if (body.cmd === "search_product" && body.args?.barcode === code) {
      arrived();
      await held;
      answered = route.continue();
      return answered;
    }
    return route.continue();
  };
  await page.route("**/__ipc", handler);
  return {
    asked,
    async release() {
      release();
      await asked;
      await waitUntil(() => answered !== undefined);
      await answered;
      await page.unrouteAll({ behavior: "wait" });
    },
  };
}
