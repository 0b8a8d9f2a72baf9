import { describe, expect, it } from "vitest";
import { branch_name, branch_record, count_line, preset_branch, role_badge, user_initials, user_save_args, warehouse_record, type Branch, type User, type Warehouse } from "./org_logic";

const branch = (id: string, name: string): Branch => ({ id, company_id: "default", name, address: null, phone: null });
const user = (id: string, branch_id: string, role_id = "staff"): User => ({ id, branch_id, role_id, username: id, full_name: id, is_active: true });
const store = (id: string, branch_id: string): Warehouse => ({ id, branch_id, name: id, location: null });

const main = branch("main", "Merkez Şube");
const kadikoy = branch("K1", "Kadıköy");

describe("the branch cards", () => {
  it("count only the accounts and warehouses attached to each branch", () => {
    const users = [user("admin", "main", "root"), user("a", "K1"), user("b", "K1"), user("c", "gone")];
    const stores = [store("w1", "K1"), store("w2", "elsewhere")];
    expect(count_line(main, users, stores)).toBe("1 Personel | 0 Depo");
    expect(count_line(kadikoy, users, stores)).toBe("2 Personel | 1 Depo");
    expect(count_line(main, [], [])).toBe("0 Personel | 0 Depo");
  });
});

describe("branch names on the other tabs", () => {
  it.each([
    ["K1", "Bilinmeyen Şube", "Kadıköy"],
    ["main", "Genel", "Merkez Şube"],
    ["missing", "Bilinmeyen Şube", "Bilinmeyen Şube"],
    ["", "Genel", "Genel"],
  ])("branch %j with fallback %j reads %j", (id, fallback, expected) => {
    expect(branch_name([main, kadikoy], id, fallback)).toBe(expected);
  });

  it("preset the forms' choice to the record's branch, else the first loaded one", () => {
    expect(preset_branch([main, kadikoy], "K1")).toBe("K1");
    expect(preset_branch([main, kadikoy], "missing")).toBe("main");
    expect(preset_branch([kadikoy, main], undefined)).toBe("K1");
    expect(preset_branch([], "K1")).toBe("");
  });
});

describe("the user rows", () => {
  it.each([
    ["Ayşe Nur Yılmaz", "ANY"],
    ["ismail  çelik", "İÇ"],
    ["  admin ", "A"],
    ["", ""],
  ])("show %j with the initials %j", (name, expected) => {
    expect(user_initials(name)).toBe(expected);
  });

  it("label only role root as an administrator", () => {
    expect(role_badge("root")).toBe("Yönetici");
    expect(role_badge("staff")).toBe("Personel");
    expect(role_badge("ROOT")).toBe("Personel");
    expect(role_badge("")).toBe("Personel");
  });
});

describe("what the forms send", () => {
  const fields = { full_name: "Ayşe Kaya", username: "ayse", password: "", branch_id: "K1", role_id: "staff" };

  it("send an empty password as null so an edit keeps the stored one, and always activate the account", () => {
    const edited = { ...user("U1", "main", "root"), is_active: false };
    expect(user_save_args(edited, fields)).toEqual({
      u: { id: "U1", branch_id: "K1", role_id: "staff", username: "ayse", full_name: "Ayşe Kaya", is_active: true },
      password: null,
    });
    expect(user_save_args(null, { ...fields, password: "gizli 1" })).toEqual({
      u: { id: "", branch_id: "K1", role_id: "staff", username: "ayse", full_name: "Ayşe Kaya", is_active: true },
      password: "gizli 1",
    });
  });

  it("send a branch of the company default with empty fields as empty texts, and keep an edited id", () => {
    expect(branch_record(null, "Moda", "", "")).toEqual({ id: "", company_id: "default", name: "Moda", address: "", phone: "" });
    expect(branch_record({ ...kadikoy, company_id: "other" }, "Kadıköy 2", "Bahariye", "0216")).toEqual({
      id: "K1",
      company_id: "default",
      name: "Kadıköy 2",
      address: "Bahariye",
      phone: "0216",
    });
    expect(warehouse_record(null, "main", "Ana Depo", "")).toEqual({ id: "", branch_id: "main", name: "Ana Depo", location: "" });
    expect(warehouse_record(store("w1", "K1"), "main", "Ana Depo", "A Blok")).toEqual({ id: "w1", branch_id: "main", name: "Ana Depo", location: "A Blok" });
  });
});
