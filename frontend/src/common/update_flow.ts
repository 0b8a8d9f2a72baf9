import { invoke_command } from "../shell/ipc";

// A newer version the updater offers.
export interface UpdateOffer {
  rid: number;
  version: string;
  currentVersion?: string;
}

interface ChannelLike {
  id: number;
  toJSON(): string;
}

// Asks the shell's updater for a newer version; null when this one is current.
export function find_update(): Promise<UpdateOffer | null> {
  return invoke_command<UpdateOffer | null>("plugin:updater|check", {});
}

// A message channel of the page interface; its progress messages are dropped.
function new_channel(): ChannelLike {
  const ipc = window.__tarnik_ipc as typeof window.__tarnik_ipc & { Channel: new () => ChannelLike };
  return new ipc.Channel();
}

// Downloads and installs the offered version, then restarts the program; rejects with the
// first failure.
export async function install_and_restart(offer: UpdateOffer): Promise<void> {
  const channel = new_channel();
  try {
    await invoke_command("plugin:updater|download_and_install", { onEvent: channel, rid: offer.rid });
  } finally {
    window.__tarnik_ipc.unregisterCallback(channel.id);
  }
  await invoke_command("plugin:process|restart", {});
}
