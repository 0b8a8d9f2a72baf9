import type { CommandArgs, PageInterface } from "../shell/ipc";

// A page interface answering commands from a table and recording the calls.
export class TableBridge implements PageInterface {
  calls: Array<{ cmd: string; args: CommandArgs }> = [];
  answers = new Map<string, (args: CommandArgs) => unknown>();

  invoke(cmd: string, args: CommandArgs): Promise<unknown> {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    if (!answer) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(answer(args));
    } catch (e) {
      return Promise.reject(e);
    }
  }
  callbacks = new Map<number, (data: never) => void>();
  dropped: Array<{ event: string; eventId: number }> = [];
  private nextId = 0;

  registerCallback(fn: (data: never) => void): number {
    this.callbacks.set(++this.nextId, fn);
    return this.nextId;
  }
  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }
  unregisterListener(event: string, eventId: number): void {
    this.dropped.push({ event, eventId });
  }
  // Delivers a native event to every page handler registered for it through listen_event.
  emit(event: string, payload: unknown): void {
    for (const call of this.calls) {
      if (call.cmd === "plugin:event|listen" && call.args.event === event) {
        this.callbacks.get(call.args.handler as number)?.({ event, id: 0, payload } as never);
      }
    }
  }
}

export function install_bridge(): TableBridge {
  const bridge = new TableBridge();
  (window as unknown as { __tarnik_ipc: PageInterface }).__tarnik_ipc = bridge;
  return bridge;
}
