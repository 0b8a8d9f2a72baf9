// Shared helpers of the end-to-end tests: a dev host of our own per test file, headless
// Chromium driven by playwright-core (taken from the front end's packages), and plain HTTP.
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, afterEach, before } from "node:test";
import { fileURLToPath } from "node:url";

const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const requireFromFrontend = createRequire(join(repo, "frontend", "package.json"));
const { chromium } = requireFromFrontend("playwright-core");

const READY = /^devhost: http:\/\/127\.0\.0\.1:(\d+)\/ token=([0-9A-Za-z_-]+)$/;

// The pages still open, for the report of a failed test, with the errors each wrote to its console.
const livePages = new Set();
const consoleErrors = new WeakMap();

// Starts tarnik-devhost with fresh data and config folders; resolves once it printed its
// ready line. `services` (an object) becomes the installation service file of the user's
// config folder, so outside services can point at loopback fakes. `store` (a tarnik.db) is
// copied into the data folder first, so the dev host opens that store. `home` becomes its $HOME,
// from which it resolves the Documents folder (the browser keeps the real one). `restart` (a dev
// host that has ended, stopped with keepFiles) starts the program again on its folders, port and
// token, so an open page finds the same origin, stored basket included.
export async function startDevhost(args = [], { services, store, home: userHome, restart } = {}) {
  const exe = process.env.TARNIK_DEVHOST;
  if (!exe) throw new Error("TARNIK_DEVHOST must name the tarnik-devhost executable");
  const home = restart ? restart.home : mkdtempSync(join(tmpdir(), "tarnik-e2e-"));
  const dataHome = join(home, "data");
  const configHome = join(home, "config");
  if (restart) args = [...args, "--port", String(restart.port), "--token", restart.token];
  else {
    mkdirSync(dataHome);
    mkdirSync(configHome);
  }
  if (services) {
    mkdirSync(join(configHome, "tarnik"));
    writeFileSync(join(configHome, "tarnik", "services.json"), JSON.stringify(services));
  }
  if (store) {
    mkdirSync(join(dataHome, "com.tarnik.quorvex"));
    copyFileSync(store, join(dataHome, "com.tarnik.quorvex", "tarnik.db"));
  }
  const proc = spawn(exe, args, {
    env: { ...process.env, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: configHome, ...(userHome ? { HOME: userHome } : {}) },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  proc.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));

  const ready = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no ready line within 120 s; stderr:\n${stderr}`)), 120_000);
    proc.stdout.on("data", (d) => {
      out += d;
      for (const line of out.split("\n")) {
        const m = READY.exec(line);
        if (m) {
          clearTimeout(timer);
          resolve({ port: Number(m[1]), token: m[2], line });
        }
      }
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`tarnik-devhost ended (code ${code}, signal ${signal}) before it was ready:\n${stderr}`));
    });
  });

  return {
    ...ready,
    origin: `http://127.0.0.1:${ready.port}`,
    pageUrl: `http://127.0.0.1:${ready.port}/?token=${ready.token}`,
    dataDir: join(dataHome, "com.tarnik.quorvex"),
    home,
    pid: proc.pid,
    stderr: () => stderr,
    // Stops it by its pid and waits for the end; answers how it ended.
    async stop({ keepFiles = false } = {}) {
      if (proc.exitCode === null && proc.signalCode === null) process.kill(proc.pid, "SIGTERM");
      const killer = setTimeout(() => process.kill(proc.pid, "SIGKILL"), 30_000);
      const end = await exited;
      clearTimeout(killer);
      if (!keepFiles) rmSync(home, { recursive: true, force: true });
      return end;
    },
    // Ends it at once, as a power cut or a crash would; its files stay for a restart.
    async kill() {
      if (proc.exitCode === null && proc.signalCode === null) process.kill(proc.pid, "SIGKILL");
      return exited;
    },
    cleanup() {
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Debian's Chromium with a fresh profile; close() removes the profile. `timezoneId` sets the
// page's local zone (such as "Europe/Istanbul") and `locale` its language and number format
// (such as "tr-TR") instead of the machine's.
export async function launchBrowser({ timezoneId, locale } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "tarnik-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    ...(timezoneId ? { timezoneId } : {}),
    ...(locale ? { locale } : {}),
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-proxy-server",
    ],
  });
  await context.addInitScript(recordMessages);
  for (const page of context.pages()) watchPage(page);
  context.on("page", watchPage);
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// One HTTP request with full control of the headers (Host included); answers status, headers
// and body text.
export function request(port, { method = "GET", path = "/", headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method, path, headers, setHost: !("Host" in headers) }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on("error", reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

export function ipc(host, cmd, args, headers = { "X-Tarnik-Token": host.token }) {
  const body = JSON.stringify(args === undefined ? { cmd } : { cmd, args });
  return request(host.port, { method: "POST", path: "/__ipc", headers: { "Content-Type": "application/json", ...headers }, body });
}

// A loopback port kept bound and never listening until release(): a connection to it is refused,
// and the system gives it to no other socket that asks for a free port meanwhile. Node binds a
// TCP socket only to listen or to connect, so the port is the near end of a connection on
// loopback, whose listener stops listening once it has it. The near end is bound with
// SO_REUSEADDR, so a server that binds the port on purpose with SO_REUSEADDR too (the dev host's
// --port) still takes it. Neither end keeps the test process alive.
export async function heldPort(host = "127.0.0.1") {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, host, resolve));
  const accepted = new Promise((resolve) => server.once("connection", resolve));
  const near = net.connect({ host, port: server.address().port, localAddress: host });
  near.on("error", () => undefined);
  await new Promise((resolve, reject) => near.once("connect", resolve).once("error", reject));
  const far = await accepted;
  far.on("error", () => undefined);
  server.close();
  near.unref();
  far.unref();
  return {
    port: near.localPort,
    release() {
      near.destroy();
      far.destroy();
    },
  };
}

// A caller of native commands on `host` that answers the command's value and throws the
// native error text when the command fails.
export function commandCaller(host) {
  return async (cmd, args = {}) => {
    const body = JSON.parse((await ipc(host, cmd, args)).body);
    if (!body.ok) throw new Error(`${cmd}: ${body.error}`);
    return body.value;
  };
}

// Marks the first run done, so the page opens on the sign-in or the main screen instead of
// the wizard. `settings` overrides stored fields; `modules` are enabled besides the defaults.
export async function finishFirstRun(call, { settings: changes = {}, modules = [] } = {}) {
  const settings = await call("get_app_settings");
  const next = { ...settings, is_first_run: false, ...changes };
  if (modules.length) next.enabled_modules = [...settings.enabled_modules, ...modules];
  await call("save_app_settings", { settings: next });
}

export async function findUser(call, username) {
  return (await call("get_users")).find((u) => u.username === username);
}

// A new page signed in as `user`, as the sign-in screen would leave it. The session (and the
// other `storage` entries) is written only where none is stored yet, so a sign-out survives a
// reload. Nothing is loaded yet: listeners can be added before the first navigation.
export async function openSignedInPage(browser, user, { viewport = { width: 1440, height: 900 }, storage = {} } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  await page.addInitScript(
    ([user, storage]) => {
      if (!localStorage.getItem("auth-storage")) {
        localStorage.setItem("auth-storage", JSON.stringify({ state: { user, branch: null, isAuthenticated: true, isLoading: false, error: null }, version: 0 }));
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, JSON.stringify(value));
      }
    },
    [user, storage],
  );
  return page;
}

// Loads the page and opens a module by its sidebar button; resolves once the screen with the
// test id `screen` is there. The first load waits for the splash, hence the long timeout.
export async function openModule(page, host, button, screen, { exact = false } = {}) {
  await page.goto(host.pageUrl);
  await page.getByRole("button", { name: button, exact }).click({ timeout: 30_000 });
  await page.getByTestId(screen).waitFor();
}

// All the modules, for a first run that wants every entry of the sidebar.
export const ALL_MODULES = ["pos", "stock", "service", "crm", "suppliers", "marketplace", "finance", "campaigns", "personnel", "calendar", "ai", "reports", "organization"];

// A test file's dev host and browser: a dev host of its own with the first run finished
// (`settings`, `modules`) and `seed(call)` run, and a browser of launchBrowser(), started before
// the file's tests and stopped after them. `opened({ host, call, admin, browser })` runs once
// they are up; `admin` is the seeded administrator, to sign a page in as.
export function useDevhost({ settings, modules, seed } = {}, opened) {
  let host;
  let browser;
  before(async () => {
    host = await startDevhost();
    const call = commandCaller(host);
    await finishFirstRun(call, { settings, modules });
    await seed?.(call);
    const admin = await findUser(call, "admin");
    browser = await launchBrowser();
    await opened({ host, call, admin, browser });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });
}

// A screen's usual set-up: a dev host of its own with the first run finished (`settings`,
// `modules`), `seed(call)` run, and a page signed in as the user named `user` opened on the
// module `button`, whose screen has the test id `screen`. `browser` holds launchBrowser's
// options, `devhostArgs` the dev host's command-line options. Answers the page, the command caller, the signed-in user, crashHost() (the program
// killed and started again on the same store and address; the caller follows it) and close(),
// which stops all it started.
export async function openScreen({ button, screen, exact = false, settings, modules, seed, user = "admin", browser: browserOptions, devhostArgs = [] } = {}) {
  // The page's address outlives a crash: its port stays held, so between the kill and the
  // restart no other program is given it.
  const address = await heldPort();
  let host;
  try {
    host = await startDevhost([...devhostArgs, "--port", String(address.port)]);
  } catch (err) {
    address.release();
    throw err;
  }
  const call = (cmd, args) => commandCaller(host)(cmd, args);
  let browser;
  const close = async () => {
    await browser?.close();
    await host.stop();
    address.release();
  };
  const crashHost = async () => {
    await host.kill();
    host = await startDevhost(devhostArgs, { restart: host });
  };
  try {
    await finishFirstRun(call, { settings, modules });
    await seed?.(call);
    const signedIn = await findUser(call, user);
    if (!signedIn) throw new Error(`no user ${user} to sign in as`);
    browser = await launchBrowser(browserOptions);
    const page = await openSignedInPage(browser, signedIn);
    await openModule(page, host, button, screen, { exact });
    return { page, call, user: signedIn, close, crashHost, dataDir: () => host.dataDir };
  } catch (err) {
    await close();
    throw err;
  }
}

// From a fresh installation's first page through the wizard's welcome steps to its security
// step, where the recovery key and the administrator's fields are.
export async function walkToSecurityStep(page, host) {
  await page.goto(host.pageUrl);
  await page.getByText("Tarnik'ye Hoş Geldiniz").waitFor({ timeout: 30_000 });
  await page.getByRole("button", { name: "Devam Et" }).click();
  await page.getByText("Hız ve Verimlilik").waitFor();
  await page.getByRole("button", { name: "Devam Et" }).click();
  await page.getByRole("button", { name: "Kuruluma Başla" }).click();
  await page.getByText("Güvenlik Yapılandırması").waitFor();
}

// Runs `click` and answers the web view's own dialog (alert) it opens; resolves to its kind and
// text. The dialog blocks the click until it is answered, so it is answered as it opens.
export async function alertOf(page, click) {
  const shown = new Promise((resolve) =>
    page.once("dialog", (d) => {
      resolve({ kind: d.type(), text: d.message() });
      void d.accept();
    }),
  );
  await click();
  return shown;
}

// Polls `condition` (which may be async) until it holds; fails after `limitMs`, a bound for a
// state that never comes, not a wait for one that does.
// Timed on the monotonic clock, which a step of the machine's wall clock does not move.
export async function waitUntil(condition, { limitMs = 30_000, everyMs = 25 } = {}) {
  const start = performance.now();
  let tries = 0;
  while (!(await condition())) {
    tries++;
    const waited = performance.now() - start;
    if (waited > limitMs) throw new Error(`waitUntil: the condition never held (${Math.round(waited)} ms, ${tries} tries)`);
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}

// The message dialogs (not toasts) that are open and not already closing.
export function openMessages(page) {
  return page.locator(".swal2-popup:not(.swal2-toast):not(.swal2-hide)");
}

// Waits until no message dialog is left and the page is given back: while one shows, the
// dialog library hides the rest of the page from the accessibility tree (and so from role
// locators). A toast that may follow it is no message and is not waited for.
export async function messageClosed(page) {
  await page.locator(".swal2-popup:not(.swal2-toast)").waitFor({ state: "detached" });
}

// Waits for a message dialog with `text`, presses its "Tamam" and waits until the message is
// gone. A press that a busy page did not take is repeated while the dialog stays open.
export async function acknowledge(page, text) {
  const dialog = openMessages(page).filter({ has: page.getByText(text, { exact: true }) });
  await dialog.waitFor();
  for (let attempt = 1; ; attempt++) {
    try {
      await dialog.getByRole("button", { name: "Tamam" }).click({ timeout: 10_000 });
      await dialog.waitFor({ state: "detached", timeout: 10_000 });
      break;
    } catch (error) {
      if ((await dialog.count()) === 0) break;
      if (attempt === 3) throw error;
    }
  }
  await messageClosed(page);
}

// A customer record for save_customer: a person of the main branch with no debt, no risk limit
// and neither phone nor e-mail, named `name`, with the tax number `tax_id`.
export function customerRecord(name, tax_id = null) {
  return { id: "", branch_id: "main", kind: "INDIVIDUAL", name, tax_id, phone: null, email: null, balance: 0, risk_limit: 0 };
}

// A product record for save_product: one active counted product of the main branch, with
// `over` laid on top.
export function productRecord(over = {}) {
  return {
    id: "",
    branch_id: "main",
    barcode: null,
    name: "",
    category_id: null,
    unit: "Adet",
    purchase_price: 1,
    sale_price: 1,
    tax_rate: 20,
    stock_quantity: 100,
    min_stock_level: 5,
    is_favorite: false,
    is_active: true,
    synced: false,
    updated_at: new Date().toISOString(),
    tare_weight: 0,
    ...over,
  };
}

// A scale on 127.0.0.1 that keeps every connection open and sends nothing, so the scale reader
// stays connected and a test's own "scale-weight" events are not replaced. Answers its port
// and close().
export async function silentScale() {
  const sockets = [];
  const server = net.createServer((socket) => sockets.push(socket.on("error", () => undefined)));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// Runs in every page of launchBrowser's browsers: keeps each message box and toast the page
// shows, and each document it writes into a frame, for the waits below and for the report of a
// failed test. A page loaded again starts afresh, so a mark holds until then.
function recordMessages() {
  if (window.top !== window) return;
  const shown = [];
  const frames = [];
  const seen = new WeakMap();
  const text = (el, sel) => el.querySelector(sel)?.textContent?.trim() ?? "";
  new MutationObserver((changes) => {
    // A frame the page writes a document into (to print it) is read as it comes: it is removed
    // soon after its print.
    for (const change of changes)
      for (const node of change.addedNodes) {
        const doc = node.nodeName === "IFRAME" ? node.contentDocument : null;
        if (doc) frames.push(doc.documentElement.outerHTML);
      }
    for (const el of document.querySelectorAll(".swal2-popup")) {
      const icon = [...el.classList].find((c) => /^swal2-icon-(success|error|warning|info|question)$/.test(c))?.slice("swal2-icon-".length) ?? null;
      const entry = { kind: el.classList.contains("swal2-toast") ? "toast" : "box", title: text(el, ".swal2-title"), text: text(el, ".swal2-html-container"), icon };
      const key = JSON.stringify(entry);
      if (seen.get(el) === key) continue;
      seen.set(el, key);
      shown.push({ at: new Date().toISOString().slice(11, 23), ...entry });
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
  Object.defineProperty(window, "__e2eShown", { value: shown });
  Object.defineProperty(window, "__e2eFrames", { value: frames });
}

// How many messages and toasts the page has shown so far: a mark for toastShown(). A page
// without the record (about:blank) has shown none.
export function messageMark(page) {
  return page.evaluate(() => window.__e2eShown?.length ?? 0);
}

// The documents written into the frames the page has added so far, in order.
export function framesWritten(page) {
  return page.evaluate(() => [...window.__e2eFrames]);
}

// The titles of the toasts the page has shown after `mark`.
export async function toastsSince(page, mark) {
  return (await toastEntriesSince(page, mark)).map((t) => t.title);
}

// The toasts (title, text, icon) the page has shown after `mark`.
function toastEntriesSince(page, mark) {
  return page.evaluate((mark) => window.__e2eShown.slice(mark).filter((m) => m.kind === "toast" && m.title), mark);
}

// Waits until the page has shown a toast titled `title` (a text, or a pattern the title matches)
// after `mark`; answers the first such toast's title, text and icon. A toast stands for 3 s and
// is replaced at once by the next one: it is looked for among those shown, not those showing.
export async function toastShown(page, mark, title) {
  const matches = (t) => (title instanceof RegExp ? title.test(t) : t === title);
  let found;
  try {
    await waitUntil(async () => {
      found = (await toastEntriesSince(page, mark)).find((t) => matches(t.title));
      return found !== undefined;
    });
  } catch {
    throw new Error(`no toast "${title}" was shown; those shown: ${JSON.stringify(await toastsSince(page, mark).catch(() => "?"))}`);
  }
  return { title: found.title, text: found.text, icon: found.icon };
}

// A failed test reports what its pages showed at that moment, so that a wait that never ended
// explains itself: the message boxes and toasts open and those shown before, the payment's
// status on the page and the payment the program holds, the focus and the basket, and the last
// errors the page wrote to its console (a failed call's own text).
function watchPage(page) {
  livePages.add(page);
  const errors = [];
  consoleErrors.set(page, errors);
  page.on("console", (m) => {
    if (m.type() !== "error") return;
    errors.push(`${new Date().toISOString().slice(11, 23)} ${m.text()}`);
    if (errors.length > 10) errors.shift();
  });
  page.once("close", () => livePages.delete(page));
}

// Answers `promise`, or `fallback` once it has taken `ms`: a page that hangs is reported as such.
function within(promise, ms, fallback) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve(fallback), ms)));
  return Promise.race([promise.catch((err) => `(failed: ${err.message.split("\n")[0]})`), late]).finally(() => clearTimeout(timer));
}

async function pageState(page) {
  const shown = await within(
    page.evaluate(() => {
      const text = (el, sel) => (sel ? el.querySelector(sel) : el)?.textContent?.trim().replace(/\s+/g, " ") ?? "";
      const boxes = [...document.querySelectorAll(".swal2-popup")].map((el) => {
        const buttons = [...el.querySelectorAll("button")]
          .filter((b) => b.offsetParent !== null)
          .map((b) => `[${text(b)}${b.disabled || b.getAttribute("aria-disabled") === "true" ? " (off)" : ""}]`);
        const kind = el.classList.contains("swal2-toast") ? "toast" : "box";
        return `${kind}${el.classList.contains("swal2-hide") ? " (closing)" : ""}: ${text(el, ".swal2-title")} | ${text(el, ".swal2-html-container")} ${buttons.join(" ")}`;
      });
      const dialogs = [...document.querySelectorAll('[role="dialog"],[role="alertdialog"]')]
        .filter((el) => !el.closest(".swal2-container"))
        .map((el) => `${el.getAttribute("role")}: ${el.getAttribute("aria-label") ?? text(el).slice(0, 80)}`);
      const status = ["payment-running", "terminal-wait"].map((id) => document.querySelector(`[data-testid="${id}"]`)).filter(Boolean);
      const basket = [...document.querySelectorAll('[data-testid="basket-line"]')].map(
        (el) => `${text(el, '[data-testid="basket-name"]')} × ${text(el, '[data-testid="basket-qty"]')}`,
      );
      const focus = document.activeElement;
      return [
        `screen: ${text(document, "h1") || "(no heading)"}`,
        ...boxes,
        ...dialogs,
        ...status.map((el) => `payment on the page: ${el.dataset.testid}: ${text(el)}`),
        `basket: ${basket.length ? basket.join(", ") : "empty"}; total ${text(document, '[data-testid="pos-total"]') || "-"}`,
        `focus: ${focus?.tagName ?? "-"} ${focus?.getAttribute("aria-label") || text(focus ?? document.body).slice(0, 40)}`,
        ...(window.__e2eShown ?? []).slice(-30).map((m) => `shown before: ${m.at} ${m.kind}: ${m.title} | ${m.text}`),
      ];
    }),
    5_000,
    ["(the page did not answer within 5 s)"],
  );
  const open = await within(
    page.evaluate(() => window.__tarnik_ipc?.invoke("get_open_payment", {}).then((p) => JSON.stringify(p))),
    5_000,
    "(no answer within 5 s)",
  );
  return [
    `page ${page.url().replace(/token=[^&]*/, "token=…")}`,
    ...(Array.isArray(shown) ? shown : [shown]),
    `payment the program holds: ${open}`,
    ...(consoleErrors.get(page) ?? []).map((e) => `console error: ${e}`),
  ];
}

if (process.env.NODE_TEST_CONTEXT) {
  afterEach(async (t) => {
    if (t.passed) return;
    const lines = [];
    for (const page of livePages) if (!page.isClosed() && page.url() !== "about:blank") lines.push(...(await pageState(page)).map((l) => `  ${l}`));
    if (lines.length) console.error(`state after the failure of "${t.fullName}":\n${lines.join("\n")}`);
  });
}
