import { is_corporate } from "./customer_logic";

// "CORP" in the accent colour for companies, "IND" in purple for persons.
export default function KindBadge({ kind }: { kind: string }) {
  const corp = is_corporate({ kind });
  return (
    <span className={"px-2 py-1 rounded-lg text-[10px] font-black tracking-widest " + (corp ? "bg-primary/15 text-primary" : "bg-purple-500/15 text-purple-500")}>
      {corp ? "CORP" : "IND"}
    </span>
  );
}
