// The page interface object of the native window, run in a fresh jsdom window per test with a
// stand-in for WebKit's script message handler (the dev-host transport runs in the browser
// end-to-end suite).
import { JSDOM } from "jsdom";
import { describe, expect, it } from "vitest";
import script from "../../../src/shell/page_interface.js?raw";

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };

// A window whose native handler answers from `answer` and records every message.
function nativeWindow(answer: (msg: { cmd: string; args: unknown }) => Reply) {
  const dom = new JSDOM("<!doctype html><html><head></head><body></body></html>", { runScripts: "outside-only" });
  const win = dom.window;
  const sent: string[] = [];
  win.webkit = {
    messageHandlers: {
      tarnik: {
        postMessage(text: string) {
          sent.push(text);
          return Promise.resolve(JSON.stringify(answer(JSON.parse(text))));
        },
      },
    },
  };
  win.eval(script);
  return { win, ipc: win.__tarnik_ipc, sent };
}

describe("the page interface object in the window", () => {
  it("posts the call as JSON text and resolves with the value", async () => {
    const { ipc, sent } = nativeWindow(() => ({ ok: true, value: { a: [1, "ş"] } }));
    await expect(ipc.invoke("get_thing", { id: "x" })).resolves.toEqual({ a: [1, "ş"] });
    await ipc.invoke("get_db_status");
    expect(sent).toEqual(['{"cmd":"get_thing","args":{"id":"x"}}', '{"cmd":"get_db_status","args":{}}']);
  });

  it.each([
    ["a text", "Command no_such_cmd not found"],
    ["an empty text", ""],
    ["a non-text value", { code: 7 }],
  ])("rejects with the error value itself when it is %s", async (_name, error) => {
    const { ipc } = nativeWindow(() => ({ ok: false, error }));
    await expect(ipc.invoke("no_such_cmd", {})).rejects.toEqual(error);
  });

  it("delivers native events to the registered handler until its listener is dropped", async () => {
    let nextEventId = 0;
    const { ipc } = nativeWindow((m) =>
      m.cmd === "plugin:event|listen" ? { ok: true, value: ++nextEventId } : { ok: true, value: null },
    );
    const seen: unknown[] = [];
    const handler = ipc.registerCallback((e: unknown) => seen.push(e), false);
    const eventId = await ipc.invoke("plugin:event|listen", { event: "scale-weight", target: { kind: "Any" }, handler });
    ipc._cb(handler, { event: "scale-weight", id: eventId, payload: 1 });
    ipc._cb(handler, { event: "scale-weight", id: eventId, payload: 2 });
    ipc.unregisterListener("other-event", eventId); // another event's name drops nothing
    ipc._cb(handler, { event: "scale-weight", id: eventId, payload: 3 });
    ipc.unregisterListener("scale-weight", eventId);
    ipc._cb(handler, { event: "scale-weight", id: eventId, payload: 4 });
    expect(seen.map((e) => (e as { payload: number }).payload)).toEqual([1, 2, 3]);
  });

  it("calls a one-shot callback once and ignores unknown ids", () => {
    const { ipc } = nativeWindow(() => ({ ok: true, value: null }));
    let calls = 0;
    const id = ipc.registerCallback(() => calls++, true);
    ipc._cb(id, {});
    ipc._cb(id, {});
    ipc._cb(9999, {});
    expect(calls).toBe(1);
    const other = ipc.registerCallback(() => calls++, false);
    ipc.unregisterCallback(other);
    ipc._cb(other, {});
    expect(calls).toBe(1);
  });

  it("sends a channel as its callback id and passes its messages to onmessage", async () => {
    const { ipc, sent } = nativeWindow(() => ({ ok: true, value: null }));
    const got: unknown[] = [];
    const channel = new ipc.Channel((m: unknown) => got.push(m));
    await ipc.invoke("plugin:updater|download_and_install", { onEvent: channel, rid: 1 });
    const id = Number(JSON.parse(sent[0]).args.onEvent.replace("__CHANNEL__:", ""));
    expect(JSON.parse(sent[0]).args.onEvent).toBe(`__CHANNEL__:${id}`);
    ipc._cb(id, { event: "Progress", data: { chunkLength: 10 } });
    expect(got).toEqual([{ event: "Progress", data: { chunkLength: 10 } }]);
  });

  it("cannot be replaced or changed by the page", () => {
    const { win, ipc } = nativeWindow(() => ({ ok: true, value: null }));
    expect(() => win.eval('"use strict"; window.__tarnik_ipc = {};')).toThrow();
    win.eval(script); // a second copy keeps the first object
    expect(win.__tarnik_ipc).toBe(ipc);
    expect(Object.isFrozen(ipc)).toBe(true);
  });
});
