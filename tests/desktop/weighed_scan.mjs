// The real window under Xvfb (run through weighed_scan.sh): a weighed code scanned while the page
// is held up, the scale's reading changing right after the code's Enter, is sold at the weight
// that stood when the Enter was pressed. The page is held up by stopping its web process: the
// window takes the keys meanwhile and hands them on one at a time once it runs again, and the
// scale's event, sent after the first of them, reaches the page before the code's Enter.
//
// TARNIK_EXE: the program (build/release/tarnik); TARNIK_WEIGHED_SHOT: a file for a screenshot
// taken where the sale does not come.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { commandCaller, finishFirstRun, productRecord, startDevhost, waitUntil } from "../e2e/devhost.mjs";
import { deviceSettings, heldTerminal, loopbackPrinter } from "../e2e/peers.mjs";
import { box, centre, key, layout, screenshot, SIZE, startWindow, stopWindow, typer, webProcess, windowGeometry } from "./window.mjs";

const exe = process.env.TARNIK_EXE;
assert.ok(exe, "set TARNIK_EXE to the tarnik executable");
const PASSWORD = "tartim1234";
const ELMA = "2000000000022";

// A scale on 127.0.0.1 that sends its reading every 100 ms, as a scale on a serial-to-network
// box does. set(kg) changes it at once; read() answers once the program has read all sent.
async function streamingScale(kg) {
  let weight = kg;
  const sockets = [];
  const send = (s) => s.write(`  ${weight.toFixed(3)} kg\r\n`);
  const server = net.createServer((s) => {
    s.on("error", () => undefined);
    sockets.push(s);
    send(s);
  });
  const timer = setInterval(() => sockets.filter((s) => !s.destroyed).forEach(send), 100);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = server.address().port;
  // The bytes waiting in the program's side of the link: the receive queue of the established
  // sockets whose far end is the scale (/proc/net/tcp: addresses in hex, "tx:rx" queues).
  const far = `0100007F:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  const unread = () =>
    readFileSync("/proc/net/tcp", "utf8")
      .split("\n")
      .slice(1)
      .map((line) => line.trim().split(/\s+/))
      .filter((f) => f[2] === far && f[3] === "01")
      .reduce((n, f) => n + parseInt(f[4].split(":")[1], 16), 0);
  return {
    port,
    connected: () => sockets.some((s) => !s.destroyed),
    set(kg) {
      weight = kg;
      sockets.filter((s) => !s.destroyed).forEach(send);
    },
    read: () => waitUntil(() => unread() === 0, { limitMs: 10_000, everyMs: 5 }),
    close() {
      clearInterval(timer);
      for (const s of sockets) s.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

const click = (win, b) => execFileSync("xdotool", ["mousemove", "--sync", ...centre(win, b), "click", "1"]);
const type = typer(30);

// The rectangle's pixels, as the display shows them.
const grab = (win, r) =>
  execFileSync("import", ["-window", "root", "-crop", `${Math.round(r.width)}x${Math.round(r.height)}+${Math.round(win.x + r.x)}+${Math.round(win.y + r.y)}`, "rgb:-"]);
// Waits until the rectangle shows the same for three grabs in a row, other than `from` if given.
async function shown(win, r, from) {
  let last = null;
  let same = 0;
  let now;
  await waitUntil(
    () => {
      now = grab(win, r);
      same = last && now.equals(last) ? same + 1 : 0;
      last = now;
      return same >= 2 && !(from && now.equals(from));
    },
    { limitMs: 30_000, everyMs: 100 },
  );
  return now;
}

const scale = await streamingScale(0);
const terminal = await heldTerminal();
const printer = await loopbackPrinter();
let proc;
let home;
try {
  // The store: the first run done, the devices on loopback, one product sold by the kilogram.
  const host = await startDevhost();
  home = host.home;
  const call = commandCaller(host);
  await finishFirstRun(call, { settings: { ...deviceSettings(terminal, printer), scale_mode: "ETHERNET", scale_ip: "127.0.0.1", scale_port: scale.port } });
  await call("save_product", { product: productRecord({ name: "Elma", barcode: ELMA, unit: "Kg", sale_price: 25 }) });
  const admin = (await call("get_users")).find((u) => u.id === "admin");
  await call("save_user", { u: admin, password: PASSWORD });
  // Where the sign-in's fields and the counter's button are, from the same page at the window's size.
  const boxes = await layout(host, SIZE, async (page) => {
    const b = { user: await box(page.locator("#login-username")), password: await box(page.locator("#login-password")) };
    await page.locator("#login-username").fill("admin");
    await page.locator("#login-password").fill(PASSWORD);
    await page.locator("#login-password").press("Enter");
    b.pos = await box(page.getByRole("button", { name: "Hızlı Satış (POS)", exact: true }));
    await page.getByRole("button", { name: "Hızlı Satış (POS)", exact: true }).click();
    b.weight = await box(page.getByTestId("weight-box"));
    return b;
  });
  await host.stop({ keepFiles: true });

  const started = startWindow(exe, home, { TARNIK_DIALOG_LOG: join(home, "dialogs.jsonl") });
  proc = started.proc;
  const { ipc, called } = started;
  let win;
  await waitUntil(() => (win = windowGeometry()), { limitMs: 60_000, everyMs: 100 });
  await waitUntil(() => called("get_app_settings"), { limitMs: 60_000 });

  // Signed in (a press may be lost while the view is busy starting: pressed again until it took).
  await waitUntil(
    async () => {
      click(win, boxes.user);
      key("ctrl+a");
      type("admin");
      click(win, boxes.password);
      key("ctrl+a");
      type(PASSWORD);
      key("Return");
      return waitUntil(() => called("login"), { limitMs: 3000 }).then(() => true, () => false);
    },
    { limitMs: 60_000 },
  );
  const signedIn = ipc.length;
  await waitUntil(
    async () => {
      click(win, boxes.pos);
      return waitUntil(() => called("get_products", signedIn), { limitMs: 3000 }).then(() => true, () => false);
    },
    { limitMs: 60_000 },
  );
  // The counter shows the empty scale, then the apples on it.
  await waitUntil(scale.connected, { limitMs: 30_000 });
  const empty = await shown(win, boxes.weight);
  scale.set(0.972);
  await shown(win, boxes.weight, empty);

  // Held up: the code and its Enter typed, then the reading changes and the program reads it.
  const web = webProcess(proc.pid)?.pid;
  assert.ok(web, "the window's web process");
  const looked = ipc.length;
  process.kill(web, "SIGSTOP");
  try {
    type(ELMA);
    key("Return");
    scale.set(0.576);
    await scale.read();
  } finally {
    process.kill(web, "SIGCONT");
  }
  await waitUntil(() => called("search_product", looked), { limitMs: 30_000 });

  // Sold for cash: the terminal is asked for the line's amount (pressed again until the line is in).
  await waitUntil(
    async () => {
      key("F12");
      return waitUntil(() => terminal.messages.length > 0, { limitMs: 3000 }).then(() => true, () => false);
    },
    { limitMs: 30_000 },
  ).catch((e) => {
    if (process.env.TARNIK_WEIGHED_SHOT) screenshot(process.env.TARNIK_WEIGHED_SHOT);
    throw e;
  });
  const amount = terminal.amount(0);
  // 0.972 kg at ₺25.00 is ₺24.30; the later reading, 0.576 kg, would be ₺14.40.
  assert.equal(amount, 24.3, `the sale's amount is that of 0.972 kg (got ₺${amount.toFixed(2)})`);
  console.log("ok   a weighed code scanned while the page is held up keeps the weight of its Enter (₺24.30)");
} finally {
  if (proc) await stopWindow(proc);
  await terminal.close();
  await printer.close();
  await scale.close();
  if (home) rmSync(home, { recursive: true, force: true });
}
