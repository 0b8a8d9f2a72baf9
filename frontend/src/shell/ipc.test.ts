import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { invoke_command, listen_event, unlisten_event, type CommandArgs, type PageInterface } from "./ipc";

// A page interface that records what the functions hand it and answers from a table.
class FakePageInterface implements PageInterface {
  calls: Array<{ cmd: string; args: CommandArgs }> = [];
  callbacks = new Map<number, { fn: (data: never) => void; once: boolean }>();
  droppedListeners: Array<{ event: string; eventId: number }> = [];
  answers = new Map<string, (args: CommandArgs) => Promise<unknown>>();
  private nextId = 41;

  invoke(cmd: string, args: CommandArgs): Promise<unknown> {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    return answer ? answer(args) : Promise.reject(`Command ${cmd} not found`);
  }
  registerCallback(fn: (data: never) => void, once: boolean): number {
    const id = ++this.nextId;
    this.callbacks.set(id, { fn, once });
    return id;
  }
  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }
  unregisterListener(event: string, eventId: number): void {
    this.droppedListeners.push({ event, eventId });
  }
  fire(id: number, data: unknown) {
    this.callbacks.get(id)?.fn(data as never);
  }
}

let fake: FakePageInterface;
beforeEach(() => {
  fake = new FakePageInterface();
  window.__tarnik_ipc = fake;
});
afterEach(() => {
  delete (window as Partial<Window>).__tarnik_ipc;
});

describe("invoke_command", () => {
  it("sends an empty object when called without arguments", async () => {
    fake.answers.set("get_db_status", async () => "Database is connected and ready.");
    await expect(invoke_command("get_db_status")).resolves.toBe("Database is connected and ready.");
    expect(fake.calls).toEqual([{ cmd: "get_db_status", args: {} }]);
  });

  it("hands the arguments over unchanged and resolves with the native value as it is", async () => {
    const value = { id: "01J", items: [1, 2], note: "Şeker ğ ü" };
    fake.answers.set("get_thing", async () => value);
    const args = { id: "01J", nested: { a: [null, true] } };
    const got = await invoke_command("get_thing", args);
    expect(got).toBe(value);
    expect(fake.calls[0].args).toBe(args);
  });

  it.each([
    ["a not-found text", "no_such_cmd", "Command no_such_cmd not found"],
    [
      "an argument error",
      "delete_category",
      "invalid args `id` for command `delete_category`: command delete_category missing required key id",
    ],
    ["an access refusal", "plugin:window|set_size", "Command plugin:window|set_size not allowed by ACL"],
  ])("rejects with %s exactly as the native side sent it", async (_name, cmd, text) => {
    fake.answers.set(cmd, () => Promise.reject(text));
    await expect(invoke_command(cmd)).rejects.toBe(text);
  });

  it("returns the page interface's promise itself", () => {
    const p = Promise.resolve(1);
    fake.answers.set("x_cmd_1", () => p);
    expect(invoke_command("x_cmd_1")).toBe(p);
  });
});

describe("listen_event", () => {
  it("registers a lasting callback and subscribes with its id for any target", async () => {
    fake.answers.set("plugin:event|listen", async () => 7);
    await listen_event("scale-weight", () => {});
    const [id] = [...fake.callbacks.keys()];
    expect(fake.callbacks.get(id)?.once).toBe(false);
    expect(fake.calls).toEqual([
      { cmd: "plugin:event|listen", args: { event: "scale-weight", target: { kind: "Any" }, handler: id } },
    ]);
  });

  it("passes each delivery to the handler with its payload", async () => {
    fake.answers.set("plugin:event|listen", async () => 3);
    const seen: unknown[] = [];
    await listen_event<{ weight: number }>("scale-weight", (e) => seen.push(e.payload));
    const [id] = [...fake.callbacks.keys()];
    fake.fire(id, { event: "scale-weight", id: 3, payload: { weight: 1.25 } });
    fake.fire(id, { event: "scale-weight", id: 3, payload: { weight: 2 } });
    expect(seen).toEqual([{ weight: 1.25 }, { weight: 2 }]);
  });

  it("rejects with the native error when the subscription fails", async () => {
    fake.answers.set("plugin:event|listen", () => Promise.reject("Command plugin:event|listen not allowed by ACL"));
    await expect(listen_event("oauth://callback", () => {})).rejects.toBe(
      "Command plugin:event|listen not allowed by ACL",
    );
  });

  it("unsubscribes by event name and event id: page side first, then the native side", async () => {
    const order: string[] = [];
    fake.answers.set("plugin:event|listen", async () => 12);
    fake.answers.set("plugin:event|unlisten", async () => {
      order.push("native");
      return null;
    });
    const origDrop = fake.unregisterListener.bind(fake);
    fake.unregisterListener = (event, eventId) => {
      order.push("page");
      origDrop(event, eventId);
    };
    const unlisten = await listen_event("scale-status", () => {});
    await unlisten();
    expect(order).toEqual(["page", "native"]);
    expect(fake.droppedListeners).toEqual([{ event: "scale-status", eventId: 12 }]);
    expect(fake.calls.at(-1)).toEqual({ cmd: "plugin:event|unlisten", args: { event: "scale-status", eventId: 12 } });
  });
});

describe("unlisten_event", () => {
  it("drops the page-side handler even when the native unlisten fails", async () => {
    fake.answers.set("plugin:event|unlisten", () => Promise.reject("boom"));
    await expect(unlisten_event("scale-weight", 5)).rejects.toBe("boom");
    expect(fake.droppedListeners).toEqual([{ event: "scale-weight", eventId: 5 }]);
  });
});
