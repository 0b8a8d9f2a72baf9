import { describe, expect, it } from "vitest";
import {
  STATUSES,
  build_device_info,
  count_statuses,
  device_fields,
  device_inputs,
  device_summary,
  empty_device,
  matches_order,
  new_order,
  order_number,
  parse_cost,
  status_badge,
  type ServiceOrder,
  type StatusFilter,
} from "./service_logic";

const order = (over: Partial<ServiceOrder>): ServiceOrder => ({ ...new_order(new Date("2025-03-14T07:30:00.000Z")), id: "01JQ8ZK3ABCDEFGH12345678", ...over });

const device = JSON.stringify({ brand: "Lenovo", model: "T480", serial: "SN-998877", plate: "", km: "", chassis: "", device_type: "Laptop", password: "gizli42" });

describe("the status table", () => {
  it("gives each status its form label, badge and colour, in the form's order", () => {
    expect(STATUSES.map((s) => [s.value, s.formLabel, s.badge, s.color])).toEqual([
      ["PENDING", "BEKLENİYOR", "İŞLEM BEKLİYOR", "orange"],
      ["IN_PROGRESS", "ONARILIYOR", "ONARIM SÜRÜYOR", "blue"],
      ["COMPLETED", "TAMAMLANDI", "TESLİM EDİLDİ", "green"],
      ["CANCELLED", "İPTAL EDİLDİ", "İPTAL EDİLDİ", "red"],
    ]);
  });

  it("shows a status written elsewhere as it is, without a colour", () => {
    expect(status_badge("CANCELLED")).toEqual({ text: "İPTAL EDİLDİ", color: "red" });
    expect(status_badge("WAITING_PARTS")).toEqual({ text: "WAITING_PARTS", color: null });
  });

  it("counts pending, running and completed orders, and cancelled ones nowhere", () => {
    const list = ["PENDING", "PENDING", "IN_PROGRESS", "COMPLETED", "CANCELLED", "other"].map((status) => order({ status }));
    expect(count_statuses(list)).toEqual({ pending: 2, inProgress: 1, completed: 1 });
    expect(count_statuses([])).toEqual({ pending: 0, inProgress: 0, completed: 0 });
  });
});

describe("the order search and filter", () => {
  const pc = order({ device_info: device, status: "IN_PROGRESS" });
  const cases: Array<[string, ServiceOrder, string, StatusFilter, boolean]> = [
    ["an empty search lists every order under Tümü", pc, "", "ALL", true],
    ["the id in any case", pc, "12345678", "ALL", true],
    ["part of the id lower-cased", pc, "abcdefgh", "ALL", true],
    ["the customer's name regardless of case", pc, "ahmet", "ALL", true],
    ["the serial number", pc, "sn-9988", "ALL", true],
    ["the brand in capitals", pc, "LENOVO", "ALL", true],
    ["the device type", pc, "laptop", "ALL", true],
    ["never the device password", pc, "gizli", "ALL", false],
    ["never a key name of the stored text", pc, "password", "ALL", false],
    ["a status that doesn't fit the filter", pc, "lenovo", "PENDING", false],
    ["the status that fits the filter", pc, "", "IN_PROGRESS", true],
    ["a cancelled order under Tümü", order({ status: "CANCELLED" }), "", "ALL", true],
    ["a cancelled order under no other filter", order({ status: "CANCELLED" }), "", "COMPLETED", false],
    ["the plate of a car", order({ device_info: '{"plate":"34 ABC 123"}' }), "34 abc", "ALL", true],
    ["the raw text of an unreadable device_info", order({ device_info: "Lenovo not json" }), "lenovo", "ALL", false],
    ["the id of an order with an unreadable device_info", order({ device_info: "not json" }), "12345678", "ALL", true],
  ];
  it.each(cases)("matches %s: %#", (_name, o, q, filter, expected) => {
    expect(matches_order(o, "Ahmet Yılmaz", q, filter)).toBe(expected);
  });
});

describe("the device_info of an order", () => {
  it("writes the eight keys in order for a new car order with only its plate", () => {
    const fields = { ...empty_device(), plate: "34 ABC 123" };
    expect(build_device_info(new_order().device_info, fields)).toBe(
      '{"brand":"","model":"","serial":"","plate":"34 ABC 123","km":"","chassis":"","device_type":"","password":""}',
    );
  });

  it("keeps the stored object's other keys and order when an order is edited", () => {
    const stored = '{"color":"red","model":"Clio","extra":1}';
    const fields = { ...device_fields(stored), brand: "Renault" };
    expect(JSON.parse(build_device_info(stored, fields))).toEqual({
      color: "red",
      model: "Clio",
      extra: 1,
      brand: "Renault",
      serial: "",
      plate: "",
      km: "",
      chassis: "",
      device_type: "",
      password: "",
    });
    expect(Object.keys(JSON.parse(build_device_info(stored, fields))).slice(0, 4)).toEqual(["color", "model", "extra", "brand"]);
  });

  it("reads the eight fields back, empty where missing, unreadable or not text", () => {
    expect(device_fields(device).password).toBe("gizli42");
    expect(device_fields('{"km":120000,"plate":null}')).toEqual({ ...empty_device(), km: "120000" });
    expect(device_fields("not json")).toEqual(empty_device());
    expect(device_fields("[1,2]")).toEqual(empty_device());
    expect(build_device_info("not json", empty_device())).toBe(JSON.stringify(empty_device()));
  });

  it.each([
    ["a plate before the brand", '{"plate":"34 ABC 123","brand":"Fiat","model":"Egea"}', { title: "34 ABC 123", model: "Egea" }],
    ["the brand when the plate is empty", device, { title: "Lenovo", model: "T480" }],
    ["Bilinmiyor for text that is no JSON", "not json", { title: "Bilinmiyor", model: "" }],
    ["Bilinmiyor for JSON that is no object", "null", { title: "Bilinmiyor", model: "" }],
  ])("shows in the table %s", (_name, text, expected) => {
    expect(device_summary(text)).toEqual(expected);
  });

  it.each([
    ["AUTO", ["plate", "brand", "model", "km", "chassis"], ["Plaka No", "Marka", "Model", "Güncel KM", "Şasi No"]],
    ["PC", ["device_type", "brand", "model", "serial", "password"], ["Cihaz Tipi", "Marka", "Model", "Seri No", "Cihaz Şifresi"]],
    ["GENERAL", ["brand", "model", "serial"], ["Ürün / Malzeme", "Model/Versiyon", "Seri No"]],
    ["REPAIR", ["brand", "model", "serial"], ["Ürün / Malzeme", "Model/Versiyon", "Seri No"]],
  ])("offers the device fields of the sector %s", (sector, keys, labels) => {
    const inputs = device_inputs(sector);
    expect(inputs.map((d) => d.key)).toEqual(keys);
    expect(inputs.map((d) => d.label)).toEqual(labels);
    expect(inputs.filter((d) => d.wide).map((d) => d.key)).toEqual([keys[0]]);
  });
});

describe("the order's other fields", () => {
  it("starts a new order with the values the save expects", () => {
    expect(new_order(new Date("2025-03-14T07:30:00Z"))).toEqual({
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
      created_at: "2025-03-14T07:30:00.000Z",
      updated_at: "2025-03-14T07:30:00.000Z",
    });
  });

  it("numbers an order by the last eight characters of its id in capitals", () => {
    expect(order_number("01jq8zk3abcdefgh12345xyz")).toBe("# 12345XYZ");
    expect(order_number("ab")).toBe("# AB");
  });

  it("reads the typed cost, 0 for an empty field", () => {
    expect(parse_cost("1500")).toBe(1500);
    expect(parse_cost("12.5")).toBe(12.5);
    expect(parse_cost("")).toBe(0);
  });
});
