import { Car, Monitor, Wrench } from "lucide-react";
import { sector_kind } from "./service_logic";

// A car for vehicle workshops, a computer for PC shops, a wrench for the rest.
export default function SectorIcon({ sector, size = 18 }: { sector: string; size?: number }) {
  const kind = sector_kind(sector);
  if (kind === "AUTO") return <Car size={size} aria-hidden />;
  if (kind === "PC") return <Monitor size={size} aria-hidden />;
  return <Wrench size={size} aria-hidden />;
}
