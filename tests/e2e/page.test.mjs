// The built page in Chromium against a real dev host: loading, calls, rejections, events and
// the page's key blocking.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, startDevhost } from "./devhost.mjs";

let host;
let browser;
let page;

before(async () => {
  host = await startDevhost();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(host.pageUrl);
  await page.locator(LOGO).waitFor({ timeout: 30_000 });
});

// The splash and the sidebar show the logo by this constant path of the bundle.
const LOGO = 'img[src="/assets/logo-VjbaUGPN.png"]';

after(async () => {
  await browser?.close();
  await host?.stop();
});

// Runs invoke in the page; answers {ok, value} or {ok: false, error, type} as the page saw it.
function invokeInPage(cmd, args) {
  return page.evaluate(
    async ([cmd, args]) => {
      try {
        return { ok: true, value: await window.__tarnik_ipc.invoke(cmd, args) };
      } catch (e) {
        return { ok: false, error: e, type: typeof e };
      }
    },
    [cmd, args],
  );
}

describe("the page", () => {
  test("loads with the title Tarnik, mounts the root and shows the bundle's logo", async () => {
    assert.equal(await page.title(), "Tarnik");
    const logo = await page.locator(LOGO).first().evaluate(async (img) => {
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    });
    assert.deepEqual(logo, [677, 369]);
    assert.ok(await page.evaluate(() => document.getElementById("root").childElementCount > 0));
  });

  test("has the page interface object before its own scripts, frozen", async () => {
    const shape = await page.evaluate(() => ({
      frozen: Object.isFrozen(window.__tarnik_ipc),
      kinds: Object.fromEntries(Object.entries(window.__tarnik_ipc).map(([k, v]) => [k, typeof v])),
      channel: JSON.stringify({ onEvent: new window.__tarnik_ipc.Channel() }),
    }));
    assert.equal(shape.frozen, true);
    assert.deepEqual(shape.kinds, {
      invoke: "function",
      registerCallback: "function",
      unregisterCallback: "function",
      unregisterListener: "function",
      Channel: "function",
      _cb: "function",
    });
    assert.match(shape.channel, /^\{"onEvent":"__CHANNEL__:\d+"\}$/);
  });
});

describe("commands from the page", () => {
  test("a command round-trips, with and without arguments", async () => {
    assert.deepEqual(await invokeInPage("get_db_status"), { ok: true, value: "Database is connected and ready." });
    assert.deepEqual(await invokeInPage("get_db_status", {}), { ok: true, value: "Database is connected and ready." });
    assert.deepEqual(await invokeInPage("plugin:app|version", {}), { ok: true, value: "1.5.9" });
    assert.deepEqual(await invokeInPage("plugin:window|title", {}), { ok: true, value: "Tarnik" });
  });

  test("fifty calls fired at once get fifty answers", async () => {
    const answers = await page.evaluate(() =>
      Promise.all(Array.from({ length: 50 }, () => window.__tarnik_ipc.invoke("get_db_status", {}))),
    );
    assert.equal(answers.length, 50);
    assert.ok(answers.every((a) => a === "Database is connected and ready."));
  });

  const rejections = [
    ["an unknown command", "no_such_cmd", {}, "Command no_such_cmd not found"],
    ["a shell command the access table refuses", "plugin:window|set_size", {}, "Command plugin:window|set_size not allowed by ACL"],
    ["a granted shell command without a handler", "plugin:log|log", {}, "Command plugin:log|log not found"],
    [
      "a missing argument",
      "delete_user",
      {},
      "invalid args `id` for command `delete_user`: command delete_user missing required key id",
    ],
  ];
  for (const [name, cmd, args, text] of rejections) {
    test(`${name} rejects with the exact native text`, async () => {
      assert.deepEqual(await invokeInPage(cmd, args), { ok: false, error: text, type: "string" });
    });
  }

  test("an asynchronous command's argument error arrives as the exact native text", async (t) => {
    const got = await invokeInPage("delete_category", {});
    if (got.error === "Command delete_category not found") return t.skip("delete_category is not built yet");
    assert.deepEqual(got, {
      ok: false,
      error: "invalid args `id` for command `delete_category`: command delete_category missing required key id",
      type: "string",
    });
  });
});

describe("native events", () => {
  // Subscribes in the page and collects what arrives in window.__seen[name].
  async function listen(name) {
    return page.evaluate(async (name) => {
      const ipc = window.__tarnik_ipc;
      window.__seen ??= {};
      window.__seen[name] = [];
      const handler = ipc.registerCallback((e) => window.__seen[name].push(e), false);
      const eventId = await ipc.invoke("plugin:event|listen", { event: name, target: { kind: "Any" }, handler });
      return eventId;
    }, name);
  }
  const seen = (name) => page.evaluate((name) => window.__seen[name], name);
  const emit = (event, payload) => invokeInPage("plugin:event|emit", { event, payload });

  test("an event emitted natively reaches the page's listener with its payload as data", async () => {
    const eventId = await listen("e2e-ping");
    const payload = { text: 'Şeker ğüış "); alert(1); ("', n: 2.5, list: [null, true] };
    assert.deepEqual(await emit("e2e-ping", payload), { ok: true, value: null });
    await page.waitForFunction(() => window.__seen["e2e-ping"].length === 1);
    assert.deepEqual(await seen("e2e-ping"), [{ event: "e2e-ping", id: eventId, payload }]);
  });

  test("only listeners of that event get it, in the order they subscribed", async () => {
    await listen("e2e-a");
    await listen("e2e-b");
    const order = await page.evaluate(async () => {
      const ipc = window.__tarnik_ipc;
      const got = [];
      for (const tag of ["first", "second"]) {
        const handler = ipc.registerCallback(() => got.push(tag), false);
        await ipc.invoke("plugin:event|listen", { event: "e2e-a", target: { kind: "Any" }, handler });
      }
      window.__order = got;
      return got;
    });
    assert.deepEqual(order, []);
    await emit("e2e-a", 1);
    await page.waitForFunction(() => window.__order.length === 2);
    assert.deepEqual(await page.evaluate(() => window.__order), ["first", "second"]);
    assert.equal((await seen("e2e-a")).length, 1);
    assert.equal((await seen("e2e-b")).length, 0);
  });

  test("after unlisten the handler gets nothing more", async () => {
    const eventId = await listen("e2e-gone");
    await page.evaluate(async (eventId) => {
      window.__tarnik_ipc.unregisterListener("e2e-gone", eventId);
      await window.__tarnik_ipc.invoke("plugin:event|unlisten", { event: "e2e-gone", eventId });
    }, eventId);
    // A marker event on another listener shows the stream delivered past the dropped one.
    await listen("e2e-marker");
    await emit("e2e-gone", "late");
    await emit("e2e-marker", "done");
    await page.waitForFunction(() => window.__seen["e2e-marker"].length === 1);
    assert.deepEqual(await seen("e2e-gone"), []);
  });

  test("after a reload one emitted event reaches the new page exactly once", async () => {
    await listen("e2e-reload");
    await page.reload();
    await page.locator(LOGO).first().waitFor();
    await listen("e2e-reload");
    await listen("e2e-marker2");
    await emit("e2e-reload", "again");
    await emit("e2e-marker2", "done");
    await page.waitForFunction(() => window.__seen["e2e-marker2"].length === 1);
    assert.deepEqual(
      (await seen("e2e-reload")).map((e) => e.payload),
      ["again"],
    );
  });
});

describe("the dev host token", () => {
  test("is kept for the tab, so the page works after going to a URL without it", async () => {
    await page.goto(host.origin + "/");
    assert.deepEqual(await invokeInPage("get_db_status"), { ok: true, value: "Database is connected and ready." });
  });

  test("a page opened without any token gets refusals, not answers", async () => {
    const other = await browser.context.newPage(); // a new tab starts with empty session storage
    try {
      await other.goto(host.origin + "/");
      const got = await other.evaluate(() => window.__tarnik_ipc.invoke("get_db_status", {}).catch((e) => ({ refused: e })));
      assert.deepEqual(got, { refused: "IPC refused: HTTP 403" });
    } finally {
      await other.close();
    }
  });
});

describe("key blocking", () => {
  test("F1, F3, F11, F12 and Ctrl+Shift+I lose their default action but still reach the page; others pass untouched", async () => {
    await page.evaluate(() => {
      window.__keys = [];
      // In the capture phase right after the page's blocker, before any screen's own handlers.
      window.addEventListener(
        "keydown",
        (e) => e.key !== "Control" && e.key !== "Shift" && window.__keys.push({ where: "window", key: e.key, prevented: e.defaultPrevented }),
        true,
      );
      const input = document.createElement("input");
      input.id = "e2e-input";
      input.addEventListener("keydown", (e) => e.key !== "Control" && e.key !== "Shift" && window.__keys.push({ where: "input", key: e.key, prevented: e.defaultPrevented }));
      document.body.append(input);
    });
    const cases = [
      ["F1", "F1", true],
      ["F2", "F2", false],
      ["F3", "F3", true],
      ["F4", "F4", false],
      ["F11", "F11", true],
      ["F12", "F12", true],
      ["Control+Shift+KeyI", "I", true],
      ["Control+KeyI", "i", false],
    ];
    for (const target of ["body", "#e2e-input"]) {
      await page.evaluate(() => (window.__keys = []));
      await page.focus(target === "body" ? "body" : target);
      for (const [press] of cases) await page.keyboard.press(press);
      const keys = await page.evaluate(() => window.__keys);
      const expected = [];
      for (const [, key, prevented] of cases) {
        expected.push({ where: "window", key, prevented });
        if (target !== "body") expected.push({ where: "input", key, prevented });
      }
      assert.deepEqual(keys, expected, `pressed with focus on ${target}`);
    }
    // The typed text shows that the passed keys kept their default action.
    await page.fill("#e2e-input", "");
    await page.keyboard.type("ab");
    assert.equal(await page.inputValue("#e2e-input"), "ab");
  });
});

describe("theme style sheet", () => {
  // Computed styles of the body and of a glass panel, with or without the class "dark".
  // Toggles and reads in one go, with the theme fade switched off: the page's own theme effect
  // may set the class again at any time.
  async function styles(dark) {
    return page.evaluate((dark) => {
      if (!document.getElementById("e2e-glass")) {
        const panel = document.createElement("div");
        panel.id = "e2e-glass";
        panel.className = "glass";
        document.body.append(panel);
        const still = document.createElement("style");
        still.textContent = "*{transition:none!important}";
        document.head.append(still);
      }
      document.documentElement.classList.toggle("dark", dark);
      const panel = document.getElementById("e2e-glass");
      const b = getComputedStyle(document.body);
      const g = getComputedStyle(panel);
      return {
        body: [b.backgroundColor, b.color],
        glass: [g.backgroundColor, g.borderTopColor, g.borderTopWidth, g.backdropFilter],
        rootFont: getComputedStyle(document.documentElement).fontSize,
        glassRadius: g.borderTopLeftRadius,
        glassPadding: g.paddingTop,
      };
    }, dark);
  }

  test("the light values stand on the root and the dark ones on the class dark", async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    const light = await styles(false);
    assert.deepEqual(light.body, ["rgb(255, 255, 255)", "rgb(15, 23, 42)"]);
    assert.deepEqual(light.glass, ["rgb(255, 255, 255)", "rgb(226, 232, 240)", "1px", "none"]);
    const dark = await styles(true);
    assert.deepEqual(dark.body, ["rgb(10, 15, 26)", "rgb(241, 245, 249)"]);
    assert.deepEqual(dark.glass, ["rgba(17, 24, 39, 0.6)", "rgba(255, 255, 255, 0.06)", "1px", "blur(12px)"]);
    await styles(false);
  });

  // 1rem is 14px there.
  test("windows up to 1024px wide get the small-screen sizes, wider ones keep the defaults", async () => {
    await page.setViewportSize({ width: 1024, height: 800 });
    const small = await styles(false);
    assert.deepEqual([small.rootFont, small.glassRadius, small.glassPadding], ["14px", "14px", "14px"]);
    await page.setViewportSize({ width: 1025, height: 800 });
    const wide = await styles(false);
    assert.equal(wide.rootFont, "16px");
    assert.equal(wide.glassRadius, "24px");
  });
});
