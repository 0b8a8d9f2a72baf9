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
  registerCallback(): number {
    return 1;
  }
  unregisterCallback(): void {}
  unregisterListener(): void {}
}

export function install_bridge(): TableBridge {
  const bridge = new TableBridge();
  (window as unknown as { __tarnik_ipc: PageInterface }).__tarnik_ipc = bridge;
  return bridge;
}
