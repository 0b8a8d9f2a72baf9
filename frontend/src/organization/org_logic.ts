// What the organisation screen shows of its three lists and what its forms send.
import { initials } from "../common/format";
import type { User } from "../shell/session_store";

export type { User };

export interface Branch {
  id: string;
  company_id: string;
  name: string;
  address: string | null;
  phone: string | null;
}

export interface Warehouse {
  id: string;
  branch_id: string;
  name: string;
  location: string | null;
}

// "2 Personel | 1 Depo": the accounts and warehouses attached to the branch.
export function count_line(branch: Branch, users: User[], warehouses: Warehouse[]): string {
  const people = users.filter((u) => u.branch_id === branch.id).length;
  const stores = warehouses.filter((w) => w.branch_id === branch.id).length;
  return `${people} Personel | ${stores} Depo`;
}

// The name of a loaded branch, or the fallback when none has that id.
export function branch_name(branches: Branch[], id: string, fallback: string): string {
  return branches.find((b) => b.id === id)?.name ?? fallback;
}

// Every word's first letter, not just two: the row's avatar shows them all.
export function user_initials(full_name: string): string {
  return initials(full_name, Number.POSITIVE_INFINITY);
}

export function role_badge(role_id: string): string {
  return role_id === "root" ? "Yönetici" : "Personel";
}

// The forms' select presets: the record's own branch, else the first loaded one.
export function preset_branch(branches: Branch[], id: string | undefined): string {
  if (id !== undefined && branches.some((b) => b.id === id)) return id;
  return branches[0]?.id ?? "";
}

export function branch_record(editing: Branch | null, name: string, address: string, phone: string): Branch {
  return { id: editing?.id ?? "", company_id: "default", name, address, phone };
}

export function warehouse_record(editing: Warehouse | null, branch_id: string, name: string, location: string): Warehouse {
  return { id: editing?.id ?? "", branch_id, name, location };
}

// The arguments of save_user. An empty password field goes as null, which keeps the stored
// password; saving always activates the account.
export function user_save_args(
  editing: User | null,
  fields: { full_name: string; username: string; password: string; branch_id: string; role_id: string },
): { u: User; password: string | null } {
  return {
    u: {
      id: editing?.id ?? "",
      branch_id: fields.branch_id,
      role_id: fields.role_id,
      username: fields.username,
      full_name: fields.full_name,
      is_active: true,
    },
    password: fields.password === "" ? null : fields.password,
  };
}
