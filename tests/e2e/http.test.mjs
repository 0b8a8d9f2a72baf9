// The dev host's HTTP contract, checked with plain requests: tokens, Host and Origin checks,
// the call and event formats, the served page, start options and a clean stop.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { commandCaller, heldPort, ipc, request, startDevhost } from "./devhost.mjs";

let host;
before(async () => {
  host = await startDevhost();
});
after(async () => {
  await host?.stop();
});

const DB_OK = JSON.stringify({ ok: true, value: "Database is connected and ready." });

// Opens the event stream and answers a reader of its data lines.
function openEvents(port, path) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: "127.0.0.1", port, path }, (res) => {
      let buffer = "";
      const waiting = [];
      res.setEncoding("utf8");
      res.on("data", (d) => {
        buffer += d;
        while (waiting.length && buffer.includes("\n\n")) {
          const end = buffer.indexOf("\n\n") + 2;
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end);
          if (block.startsWith(":")) continue; // keep-alive comment
          waiting.shift()(block);
        }
      });
      resolve({
        res,
        next: () => new Promise((r) => waiting.push(r)),
        close: () => req.destroy(),
      });
    });
    req.on("error", reject);
  });
}

describe("calls", () => {
  test("a call with the token answers 200 with the ok envelope", async () => {
    const r = await ipc(host, "get_db_status", {});
    assert.equal(r.status, 200);
    assert.match(r.headers["content-type"], /^application\/json/);
    assert.equal(r.body, DB_OK);
  });

  test("a call without args counts as empty args", async () => {
    assert.equal((await ipc(host, "get_db_status")).body, DB_OK);
  });

  test("a failing call answers 200 with the native error text", async () => {
    const r = await ipc(host, "no_such_cmd", {});
    assert.equal(r.status, 200);
    assert.equal(r.body, JSON.stringify({ ok: false, error: "Command no_such_cmd not found" }));
    const acl = await ipc(host, "plugin:window|set_size", { width: 1 });
    assert.equal(acl.body, JSON.stringify({ ok: false, error: "Command plugin:window|set_size not allowed by ACL" }));
  });

  test("a call without the token, with a wrong one or with one that differs in case is refused with 403", async () => {
    const wrong = host.token.slice(0, -1) + (host.token.endsWith("0") ? "1" : "0");
    for (const headers of [{}, { "X-Tarnik-Token": wrong }, { "X-Tarnik-Token": host.token.toUpperCase() + "x" }, { "X-Tarnik-Token": "" }]) {
      const r = await ipc(host, "get_db_status", {}, headers);
      assert.equal(r.status, 403, JSON.stringify(headers));
      assert.doesNotMatch(r.body, /Database/);
    }
  });

  test("a body that is not a call is refused with 400 and runs nothing", async () => {
    for (const body of ["", "not json", "[1,2]", '{"args":{}}', '{"cmd":5}', '{"cmd":"get_db_status","cmd":"reset_database"}']) {
      const r = await request(host.port, {
        method: "POST",
        path: "/__ipc",
        headers: { "X-Tarnik-Token": host.token, "Content-Type": "application/json" },
        body,
      });
      assert.equal(r.status, 400, body);
    }
  });

  test("arguments sent as a text that is not JSON are a bytes payload, as in the window", async () => {
    const r = await request(host.port, {
      method: "POST",
      path: "/__ipc",
      headers: { "X-Tarnik-Token": host.token, "Content-Type": "application/json" },
      body: JSON.stringify({ cmd: "search_product", args: "raw bytes" }),
    });
    assert.equal(
      r.body,
      JSON.stringify({
        ok: false,
        error:
          "invalid args `barcode` for command `search_product`: command search_product expected a value for key barcode but the IPC call used a bytes payload",
      }),
    );
  });

  test("a call nested past the limit is refused with an error answer and the host lives on", async () => {
    const deep = (n) => "[".repeat(n) + "]".repeat(n);
    const post = (body) =>
      request(host.port, {
        method: "POST",
        path: "/__ipc",
        headers: { "X-Tarnik-Token": host.token, "Content-Type": "application/json" },
        body,
      });
    const refused = JSON.stringify({ ok: false, error: "Geçersiz çağrı: argümanlar en fazla 128 düzey iç içe olabilir." });
    for (const [name, body] of [
      ["200000 arrays under an ignored key", `{"cmd":"get_db_status","args":{"ignored":${deep(200000)}}}`],
      ["objects one past the limit", `{"cmd":"get_db_status","args":${'{"a":'.repeat(128)}1${"}".repeat(128)}}`],
      ["an unclosed run of brackets", `{"cmd":"get_db_status","args":${"[".repeat(300000)}`],
    ]) {
      const r = await post(body);
      assert.equal(r.status, 200, name);
      assert.equal(r.body, refused, name);
    }
    // Brackets inside strings do not count; 128 levels in all still pass.
    const quoted = JSON.stringify({ cmd: "get_db_status", args: { text: "[".repeat(1000) } });
    assert.equal((await post(quoted)).body, DB_OK);
    assert.equal((await post(`{"cmd":"get_db_status","args":{"ignored":${deep(126)}}}`)).body, DB_OK);
  });

  test("a long answer arrives whole, its length told in bytes", async () => {
    const call = commandCaller(host);
    const settings = await call("get_app_settings");
    const footer = "Teşekkür Ederiz, İyi Günler. ".repeat(40_000);
    await call("save_app_settings", { settings: { ...settings, receipt_footer: footer } });
    const r = await ipc(host, "get_app_settings", {});
    assert.equal(Number(r.headers["content-length"]), Buffer.byteLength(r.body));
    assert.ok(r.body.startsWith('{"ok":true,"value":{') && r.body.endsWith("}}"));
    assert.equal(JSON.parse(r.body).value.receipt_footer, footer);
    await call("save_app_settings", { settings });
  });

  test("Turkish text survives the round trip unchanged", async () => {
    const events = await openEvents(host.port, `/__events?token=${host.token}`);
    const got = events.next();
    await ipc(host, "plugin:event|emit", { event: "tr", payload: "Çığ düşün, şöyle: İstanbul" });
    assert.equal(await got, 'data: {"event":"tr","payload":"Çığ düşün, şöyle: İstanbul"}\n\n');
    events.close();
  });
});

describe("Host and Origin", () => {
  const hostCases = [
    ["a foreign name", () => `evil.example:${host.port}`, 403],
    ["the loopback address on another port", () => `127.0.0.1:${host.port + 1}`, 403],
    ["a loopback address without the port", () => "127.0.0.1", 403],
    ["another loopback address", () => `127.0.0.2:${host.port}`, 403],
    ["localhost with our port", () => `localhost:${host.port}`, 200],
    ["127.0.0.1 with our port", () => `127.0.0.1:${host.port}`, 200],
  ];
  for (const [name, value, status] of hostCases) {
    test(`Host ${name} answers ${status} for the page and for calls`, async () => {
      const page = await request(host.port, { path: "/", headers: { Host: value() } });
      assert.equal(page.status, status);
      const call = await ipc(host, "get_db_status", {}, { Host: value(), "X-Tarnik-Token": host.token });
      assert.equal(call.status, status);
      if (status === 200) assert.equal(call.body, DB_OK);
    });
  }

  const originCases = [
    ["a foreign site", () => "http://evil.example", 403],
    ["our address over https", () => `https://127.0.0.1:${host.port}`, 403],
    ["our address on another port", () => `http://127.0.0.1:${host.port + 1}`, 403],
    ["an opaque origin", () => "null", 403],
    ["our own address", () => `http://127.0.0.1:${host.port}`, 200],
    ["localhost with our port", () => `http://localhost:${host.port}`, 200],
    ["the front end's dev server", () => "http://localhost:1420", 200],
    ["the front end's dev server by address", () => "http://127.0.0.1:1420", 200],
  ];
  for (const [name, value, status] of originCases) {
    test(`Origin of ${name} answers ${status}`, async () => {
      const call = await ipc(host, "get_db_status", {}, { Origin: value(), "X-Tarnik-Token": host.token });
      assert.equal(call.status, status);
      const events = await request(host.port, { path: "/__events?token=bad", headers: { Origin: value() } });
      assert.equal(events.status, 403); // refused either for the origin or for the token
    });
  }
});

describe("events", () => {
  test("the stream needs the token", async () => {
    for (const path of ["/__events", "/__events?token=", `/__events?token=${host.token}0`, "/__events?token=x"]) {
      assert.equal((await request(host.port, { path })).status, 403, path);
    }
  });

  test("each native event is one data line of event and payload, to every open stream", async () => {
    const a = await openEvents(host.port, `/__events?token=${host.token}`);
    const b = await openEvents(host.port, `/__events?token=${host.token}`);
    assert.equal(a.res.statusCode, 200);
    assert.match(a.res.headers["content-type"], /^text\/event-stream/);
    const fromA = [a.next(), a.next()];
    const fromB = b.next();
    await ipc(host, "plugin:event|emit", { event: "scale-weight", payload: { stable: true, weight: 1.25 } });
    await ipc(host, "plugin:event|emit", { event: "oauth://callback", payload: 'x"); alert(1); ("\nnext' });
    assert.deepEqual(await Promise.all(fromA), [
      'data: {"event":"scale-weight","payload":{"stable":true,"weight":1.25}}\n\n',
      'data: {"event":"oauth://callback","payload":"x\\"); alert(1); (\\"\\nnext"}\n\n',
    ]);
    assert.equal(await fromB, 'data: {"event":"scale-weight","payload":{"stable":true,"weight":1.25}}\n\n');
    a.close();
    b.close();
  });

  test("an emit passes its payload on in the key order the caller wrote", async () => {
    const s = await openEvents(host.port, `/__events?token=${host.token}`);
    const got = s.next();
    await ipc(host, "plugin:event|emit", { event: "scale-weight", payload: { weight: 1.25, stable: true } });
    assert.equal(await got, 'data: {"event":"scale-weight","payload":{"weight":1.25,"stable":true}}\n\n');
    s.close();
  });

  test("loading the page again starts the event ids afresh", async () => {
    const listen = async () => JSON.parse((await ipc(host, "plugin:event|listen", { event: "x", handler: 1 })).body).value;
    const first = await listen();
    assert.ok((await listen()) > first);
    assert.equal((await request(host.port, { path: "/" })).status, 200);
    assert.equal(await listen(), 1);
  });

  test("an emit without a payload carries null", async () => {
    const s = await openEvents(host.port, `/__events?token=${host.token}`);
    const got = s.next();
    await ipc(host, "plugin:event|emit", { event: "bare" });
    assert.equal(await got, 'data: {"event":"bare","payload":null}\n\n');
    s.close();
  });
});

describe("many clients at once", () => {
  // A host of its own: streams that a client leaves are noticed only at their next keep-alive.
  let busy;
  before(async () => {
    busy = await startDevhost();
  });
  after(async () => {
    await busy?.stop();
  });

  // A request that never ends its head: one more header line every half second, each within
  // the host's read time-out, so the host keeps waiting for the rest.
  function trickle(port) {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("error", () => {});
    socket.write(`POST /__ipc HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`);
    const timer = setInterval(() => socket.write("X-Slow: 1\r\n"), 500);
    return () => {
      clearInterval(timer);
      socket.destroy();
    };
  }

  test("calls are answered with 64 event streams open and 60 clients sending slowly; stream 65 is refused", async () => {
    const streams = [];
    for (let i = 0; i < 64; i++) streams.push(await openEvents(busy.port, `/__events?token=${busy.token}`));
    assert.ok(streams.every((s) => s.res.statusCode === 200));
    const refused = await request(busy.port, { path: `/__events?token=${busy.token}` });
    assert.equal(refused.status, 503);
    assert.equal(refused.body, "Too many event streams\n");
    const slow = Array.from({ length: 60 }, () => trickle(busy.port));
    try {
      const answers = await Promise.all(Array.from({ length: 8 }, () => ipc(busy, "get_db_status", {})));
      for (const r of answers) assert.equal(r.body, DB_OK);
      // The streams still carry events (the scale reader's own ones pass by too).
      const last = streams[63];
      const got = (async () => {
        for (;;) {
          const line = await last.next();
          if (line.includes('"event":"many"')) return line;
        }
      })();
      await ipc(busy, "plugin:event|emit", { event: "many", payload: 1 });
      assert.equal(await got, 'data: {"event":"many","payload":1}\n\n');
    } finally {
      slow.forEach((stop) => stop());
      streams.forEach((s) => s.close());
    }
  });

  test("a request whose head stops coming is closed by the host", async () => {
    const socket = net.connect(busy.port, "127.0.0.1");
    socket.on("error", () => {});
    socket.write(`POST /__ipc HTTP/1.1\r\nHost: 127.0.0.1:${busy.port}\r\n`);
    socket.resume(); // read what comes, so the end is seen
    await new Promise((resolve) => socket.on("close", resolve));
  });
});

describe("the served front end", () => {
  test("index.html carries the page interface object first in its head, then the page as built", async () => {
    const r = await request(host.port, { path: "/" });
    assert.equal(r.status, 200);
    assert.match(r.headers["content-type"], /^text\/html/);
    assert.equal(r.headers["content-security-policy"], undefined);
    const head = r.body.indexOf("<head>");
    assert.ok(r.body.startsWith("<head><script>", head), "the interface script opens the head");
    const iface = r.body.indexOf("__tarnik_ipc");
    const blocker = r.body.indexOf('addEventListener(\n        "keydown"');
    const bundle = r.body.indexOf('src="/assets/index-DtqoI4nv.js"');
    assert.ok(iface > head && blocker > iface && bundle > blocker, "interface, key blocker, bundle in that order");
    assert.match(r.body, /<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });

  const assetCases = [
    ["/index.html", /^text\/html/],
    ["/assets/index-DtqoI4nv.js", /^text\/javascript/],
    ["/assets/index-MQ60USTv.css", /^text\/css/],
    ["/assets/logo-VjbaUGPN.png?v=2#x", /^image\/png/],
    ["/tarnik-icon.svg", /^image\/svg\+xml/],
    ["/tarnik-emblem.svg", /^image\/svg\+xml/],
    ["/no/such/screen", /^text\/html/],
  ];
  for (const [path, type] of assetCases) {
    test(`GET ${path} answers with its content type`, async () => {
      const r = await request(host.port, { path });
      assert.equal(r.status, 200);
      assert.match(r.headers["content-type"], type);
    });
  }
});

describe("start and stop", () => {
  test("--port and --token are used as given, and a random token is 32 hex characters", async () => {
    assert.match(host.token, /^[0-9a-f]{32}$/);
    // Held until the dev host has taken it, so no other program is given it first.
    const held = await heldPort();
    const port = held.port;
    let fixed;
    try {
      fixed = await startDevhost(["--port", String(port), "--token", "e2e-fixed_token"]);
    } finally {
      held.release();
    }
    try {
      assert.equal(fixed.line, `devhost: http://127.0.0.1:${port}/ token=e2e-fixed_token`);
      const r = await ipc(fixed, "get_db_status", {});
      assert.equal(r.body, DB_OK);
    } finally {
      await fixed.stop();
    }
  });

  test("a port already taken ends the start with exit code 1", async () => {
    // Regression: the host was gone while a device thread still emitted through the core.
    await assert.rejects(startDevhost(["--port", String(host.port)]), (e) => {
      assert.match(e.message, /ended \(code 1, signal null\)[\s\S]*cannot listen/);
      assert.doesNotMatch(e.message, /runtime error|Sanitizer/);
      return true;
    });
  });

  test("SIGTERM ends it with exit code 0 and the store closed", async () => {
    const h = await startDevhost();
    assert.equal((await ipc(h, "get_db_status", {})).body, DB_OK);
    const end = await h.stop({ keepFiles: true });
    try {
      assert.deepEqual(end, { code: 0, signal: null }, h.stderr());
      assert.doesNotMatch(h.stderr(), /runtime error|Sanitizer|still in use/);
      assert.ok(existsSync(join(h.dataDir, "tarnik.db")));
      // The write-ahead log is folded back and removed only when the last connection closes.
      assert.equal(existsSync(join(h.dataDir, "tarnik.db-wal")), false);
    } finally {
      h.cleanup();
    }
  });

  test("plugin:process|exit answers the call, then ends the dev host with the code it names", async () => {
    const h = await startDevhost();
    const ended = new Promise((resolve) => {
      const timer = setInterval(() => {
        try {
          process.kill(h.pid, 0);
        } catch {
          clearInterval(timer);
          resolve();
        }
      }, 50);
    });
    const r = await ipc(h, "plugin:process|exit", { code: 3 });
    assert.equal(r.body, JSON.stringify({ ok: true, value: null }));
    await ended;
    assert.deepEqual(await h.stop(), { code: 3, signal: null });
  });

  test("SIGINT ends it the same way, also with an event stream open", async () => {
    const h = await startDevhost();
    const s = await openEvents(h.port, `/__events?token=${h.token}`);
    process.kill(h.pid, "SIGINT");
    const end = await h.stop();
    s.close();
    assert.deepEqual(end, { code: 0, signal: null });
  });
});
