// The two kinds of a ledger entry side by side: the chosen one is green for a payment and red
// for a debt. `pad` and `idle` are the form's own padding and unchosen background.
export default function EntryKindButtons({
  kinds,
  kind,
  onChange,
  pad,
  idle,
}: {
  kinds: ReadonlyArray<readonly [string, string]>;
  kind: string;
  onChange: (kind: string) => void;
  pad: string;
  idle: string;
}) {
  return (
    <div className="grid grid-cols-2 gap-2">
      {kinds.map(([k, label]) => (
        <button
          type="button"
          key={k}
          aria-pressed={kind === k}
          className={pad + " rounded-xl font-black text-sm " + (kind === k ? (k === "PAYMENT" ? "bg-emerald-500 text-white" : "bg-red-500 text-white") : idle)}
          onClick={() => onChange(k)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
