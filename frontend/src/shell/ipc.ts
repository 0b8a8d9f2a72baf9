// The one way screens reach the native side: commands through `invoke_command`, native events
// through `listen_event`. Both go through the page interface object that the shell puts into
// the page before any of its scripts run.

export type CommandArgs = Record<string, unknown>;

export interface NativeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface PageInterface {
  invoke(cmd: string, args: CommandArgs): Promise<unknown>;
  registerCallback(fn: (data: never) => void, once: boolean): number;
  unregisterCallback(id: number): void;
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __tarnik_ipc: PageInterface;
    // Id of the settings tab the settings screen opens on; set by the point-of-sale quick menu.
    settingsSubTab?: string;
  }
}

function page_interface(): PageInterface {
  return window.__tarnik_ipc;
}

// Hands the call to the shell unchanged: the promise rejects with the native error value itself.
export function invoke_command<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
  return page_interface().invoke(name, args) as Promise<T>;
}

export async function unlisten_event(event: string, eventId: number): Promise<void> {
  // The page-side handler goes first, so it is gone even when the native side then fails.
  page_interface().unregisterListener(event, eventId);
  await invoke_command("plugin:event|unlisten", { event, eventId });
}

export async function listen_event<T = unknown>(
  event: string,
  handler: (e: NativeEvent<T>) => void,
): Promise<() => Promise<void>> {
  const handlerId = page_interface().registerCallback(handler as (data: never) => void, false);
  const eventId = await invoke_command<number>("plugin:event|listen", {
    event,
    target: { kind: "Any" },
    handler: handlerId,
  });
  return async () => unlisten_event(event, eventId);
}
