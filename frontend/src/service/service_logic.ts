// What the service screens compute without the native side: status labels, counters, the
// search, and the device_info text of an order.

export interface ServiceOrder {
  id: string;
  branch_id: string;
  customer_id: string;
  category_id: string;
  device_info: string;
  issue_description: string;
  solution_notes: string | null;
  status: string;
  estimated_cost: number;
  final_cost: number;
  created_at: string;
  updated_at: string;
}

export interface ServiceCategory {
  id: string;
  name: string;
  sector: string;
}

export type OrderStatus = "PENDING" | "IN_PROGRESS" | "COMPLETED" | "CANCELLED";
export type StatusFilter = "ALL" | "PENDING" | "IN_PROGRESS" | "COMPLETED";
export type StatusColor = "orange" | "blue" | "green" | "red";

export const STATUSES: ReadonlyArray<{ value: OrderStatus; formLabel: string; badge: string; color: StatusColor }> = [
  { value: "PENDING", formLabel: "BEKLENİYOR", badge: "İŞLEM BEKLİYOR", color: "orange" },
  { value: "IN_PROGRESS", formLabel: "ONARILIYOR", badge: "ONARIM SÜRÜYOR", color: "blue" },
  { value: "COMPLETED", formLabel: "TAMAMLANDI", badge: "TESLİM EDİLDİ", color: "green" },
  { value: "CANCELLED", formLabel: "İPTAL EDİLDİ", badge: "İPTAL EDİLDİ", color: "red" },
];

export const FILTERS: ReadonlyArray<{ value: StatusFilter; label: string }> = [
  { value: "ALL", label: "Tümü" },
  { value: "PENDING", label: "Bekleyen" },
  { value: "IN_PROGRESS", label: "Onarılıyor" },
  { value: "COMPLETED", label: "Tamamlanan" },
];

// The badge of a status; a status written by something else shows as it is, uncoloured.
export function status_badge(status: string): { text: string; color: StatusColor | null } {
  const s = STATUSES.find((x) => x.value === status);
  return s ? { text: s.badge, color: s.color } : { text: status, color: null };
}

export interface StatusCounts {
  pending: number;
  inProgress: number;
  completed: number;
}

// Over every loaded order, whatever the search; cancelled ones count nowhere.
export function count_statuses(orders: readonly ServiceOrder[]): StatusCounts {
  const c = { pending: 0, inProgress: 0, completed: 0 };
  for (const o of orders) {
    if (o.status === "PENDING") c.pending++;
    else if (o.status === "IN_PROGRESS") c.inProgress++;
    else if (o.status === "COMPLETED") c.completed++;
  }
  return c;
}

export const DEVICE_KEYS = ["brand", "model", "serial", "plate", "km", "chassis", "device_type", "password"] as const;
export type DeviceKey = (typeof DEVICE_KEYS)[number];
export type DeviceFields = Record<DeviceKey, string>;

// The device's own login password is kept out of the search.
const SEARCHED_KEYS: readonly DeviceKey[] = DEVICE_KEYS.filter((k) => k !== "password");

export function empty_device(): DeviceFields {
  return { brand: "", model: "", serial: "", plate: "", km: "", chassis: "", device_type: "", password: "" };
}

// The stored device_info as an object, or null when it is no JSON object.
export function parse_device_object(text: string): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(text);
    return v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function field_text(v: unknown): string {
  if (typeof v === "string") return v;
  if (typeof v === "number" || typeof v === "boolean") return String(v);
  return "";
}

// The eight form fields of a stored device_info; missing or unreadable ones are empty.
export function device_fields(text: string): DeviceFields {
  const obj = parse_device_object(text) ?? {};
  const out = empty_device();
  for (const k of DEVICE_KEYS) out[k] = field_text(obj[k]);
  return out;
}

// The device_info to send: the stored object (kept whole, its key order too) with the eight
// fields written over it; a new order's "{}" gives exactly the eight keys in their order.
export function build_device_info(stored: string, fields: DeviceFields): string {
  const base = parse_device_object(stored) ?? {};
  const out: Record<string, unknown> = { ...base };
  for (const k of DEVICE_KEYS) out[k] = fields[k];
  return JSON.stringify(out);
}

// The table's device line: the plate, or the brand when there is no plate, and the model.
export function device_summary(text: string): { title: string; model: string } {
  const obj = parse_device_object(text);
  if (!obj) return { title: "Bilinmiyor", model: "" };
  const plate = field_text(obj.plate);
  return { title: plate !== "" ? plate : field_text(obj.brand), model: field_text(obj.model) };
}

export function matches_order(order: ServiceOrder, customerName: string, search: string, filter: StatusFilter): boolean {
  if (filter !== "ALL" && order.status !== filter) return false;
  const q = search.toLowerCase();
  if (q === "") return true;
  if (order.id.toLowerCase().includes(q) || customerName.toLowerCase().includes(q)) return true;
  const obj = parse_device_object(order.device_info);
  if (!obj) return false;
  return SEARCHED_KEYS.some((k) => field_text(obj[k]).toLowerCase().includes(q));
}

// "# " and the id's last eight characters in capitals.
export function order_number(id: string): string {
  return "# " + id.slice(-8).toUpperCase();
}

// The local date of a stamp; a text that is no time shows as it is.
export function local_date(stamp: string): string {
  const d = new Date(stamp);
  return Number.isNaN(d.getTime()) ? stamp : d.toLocaleDateString("tr-TR");
}

export function new_order(now: Date = new Date()): ServiceOrder {
  const stamp = now.toISOString();
  return {
    id: "",
    branch_id: "default_branch",
    customer_id: "",
    category_id: "",
    device_info: "{}",
    issue_description: "",
    solution_notes: "",
    status: "PENDING",
    estimated_cost: 0,
    final_cost: 0,
    created_at: stamp,
    updated_at: stamp,
  };
}

// The typed cost: a number, 0 when the field is empty or unreadable.
export function parse_cost(text: string): number {
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
}

export type SectorKind = "AUTO" | "PC" | "OTHER";

export function sector_kind(sector: string): SectorKind {
  return sector === "AUTO" || sector === "PC" ? sector : "OTHER";
}

export interface DeviceInput {
  key: DeviceKey;
  label: string;
  placeholder?: string;
  wide?: boolean;
}

// The device fields the form shows for a sector; the others keep their values unseen.
export function device_inputs(sector: string): DeviceInput[] {
  switch (sector_kind(sector)) {
    case "AUTO":
      return [
        { key: "plate", label: "Plaka No", placeholder: "34 ABC 123", wide: true },
        { key: "brand", label: "Marka" },
        { key: "model", label: "Model" },
        { key: "km", label: "Güncel KM", placeholder: "120,000" },
        { key: "chassis", label: "Şasi No", placeholder: "VIN..." },
      ];
    case "PC":
      return [
        { key: "device_type", label: "Cihaz Tipi", placeholder: "Laptop, Desktop, Konsol", wide: true },
        { key: "brand", label: "Marka" },
        { key: "model", label: "Model" },
        { key: "serial", label: "Seri No", placeholder: "SN-123..." },
        { key: "password", label: "Cihaz Şifresi", placeholder: "Giriş şifresi..." },
      ];
    default:
      return [
        { key: "brand", label: "Ürün / Malzeme", placeholder: "Cihaz ismi...", wide: true },
        { key: "model", label: "Model/Versiyon", placeholder: "Model no..." },
        { key: "serial", label: "Seri No", placeholder: "Seri..." },
      ];
  }
}
