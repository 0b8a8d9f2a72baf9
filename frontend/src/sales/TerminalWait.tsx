import { Loader2 } from "lucide-react";
import { money } from "./money";

// Shown while the payment terminal has the amount and has not answered yet.
export default function TerminalWait({ amount }: { amount: number }) {
  return (
    <div
      role="status"
      data-testid="terminal-wait"
      className="shrink-0 flex items-center gap-3 px-4 py-3 rounded-2xl bg-amber-500/15 text-amber-600 border border-amber-500/30"
    >
      <Loader2 size={18} className="animate-spin shrink-0" />
      <span className="text-sm font-black tracking-wide">TERMİNAL BEKLENİYOR</span>
      <span className="ml-auto text-lg font-black tabular-nums">{money(amount)}</span>
    </div>
  );
}
