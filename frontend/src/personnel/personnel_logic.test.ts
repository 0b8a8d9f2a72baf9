import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { initials } from "../common/format";
import {
  JOB_TITLES,
  PAYMENT_KINDS,
  history_label,
  long_date,
  matches_personnel,
  payment_record,
  personnel_form,
  personnel_record,
  salary_text,
  salary_total,
  type Personnel,
} from "./personnel_logic";

const person = (over: Partial<Personnel>): Personnel => ({
  id: "P1",
  branch_id: "main",
  full_name: "Ali Rıza Demir",
  role: "Kasiyer",
  phone: null,
  salary: 17500,
  start_date: "2025-03-01T00:00:00.000Z",
  ...over,
});

describe("the personnel list", () => {
  it.each([
    ["Ayşe", "A"],
    ["Ali Rıza Demir", "AR"],
    ["  mehmet   öz ", "MÖ"],
  ])("shows the initials of %s as %s", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it("finds by name or role without regard to case, and shows everyone without a search", () => {
    const list = [person({ id: "1", full_name: "Ayşe Kaya", role: "Depocu" }), person({ id: "2", full_name: "Can Öz", role: "Kasiyer" }), person({ id: "3", full_name: "Kasım Er", role: "Yönetici" })];
    expect(list.filter((p) => matches_personnel(p, "kas")).map((p) => p.id)).toEqual(["2", "3"]);
    expect(list.filter((p) => matches_personnel(p, "AYŞE")).map((p) => p.id)).toEqual(["1"]);
    expect(list.filter((p) => matches_personnel(p, "")).length).toBe(3);
    expect(list.filter((p) => matches_personnel(p, "muhasebe")).length).toBe(0);
  });

  it("sums the salaries, a missing one as 0, in Turkish format", () => {
    const list = [person({ salary: 17500 }), person({ salary: null as unknown as number }), person({ salary: 2500.25 })];
    expect(salary_total(list)).toBe(20000.25);
    expect(salary_text(salary_total(list))).toBe("20.000,25 TL");
    expect(salary_text(17500)).toBe("17.500 TL");
    expect(salary_text(1234.5678)).toBe("1.234,568 TL");
    expect(salary_text(null)).toBe("0 TL");
  });

  it("offers the eight job titles in order", () => {
    expect(JOB_TITLES).toEqual(["Yönetici", "Kasiyer", "Depocu", "Muhasebeci", "Satış Temsilcisi", "Teknisyen", "Güvenlik", "Diğer"]);
  });
});

describe("the personnel form", () => {
  const now = new Date("2025-03-01T22:30:00.000Z");

  it("starts a new employee as a cashier of the default branch, from today's UTC date", () => {
    expect(personnel_form(null, now)).toEqual({ id: "", branch_id: "default", full_name: "", role: "Kasiyer", phone: "", salary: "", start_date: "2025-03-01" });
  });

  it("edits the stored values, with the start cut to its date and the salary as text", () => {
    expect(personnel_form(person({ phone: "0532 000 00 00" }), now)).toEqual({
      id: "P1",
      branch_id: "main",
      full_name: "Ali Rıza Demir",
      role: "Kasiyer",
      phone: "0532 000 00 00",
      salary: "17500",
      start_date: "2025-03-01",
    });
    expect(personnel_form(person({ start_date: "" }), now).start_date).toBe("2025-03-01");
  });

  it("sends the salary as a number (0 when unreadable) and the start as UTC midnight", () => {
    const f = { ...personnel_form(null, now), full_name: "Ayşe", salary: "17500.5", start_date: "2025-03-01" };
    expect(personnel_record(f)).toEqual({ id: "", branch_id: "default", full_name: "Ayşe", role: "Kasiyer", phone: "", salary: 17500.5, start_date: "2025-03-01T00:00:00.000Z" });
    expect(personnel_record({ ...f, salary: "" }).salary).toBe(0);
    expect(personnel_record({ ...f, salary: "abc" }).salary).toBe(0);
  });
});

describe("the payments", () => {
  it("offers salary, bonus and advance with their labels", () => {
    expect(PAYMENT_KINDS.map((k) => [k.kind, k.label])).toEqual([
      ["SALARY", "MAAŞ"],
      ["BONUS", "PRİM"],
      ["ADVANCE", "AVANS"],
    ]);
  });

  it.each([
    ["SALARY", "Maaş Ödemesi"],
    ["BONUS", "Prim Ödemesi"],
    ["ADVANCE", "Avans Ödemesi"],
    ["XYZ", "Avans Ödemesi"],
  ])("labels the kind %s in the history as %s", (kind, label) => {
    expect(history_label(kind)).toBe(label);
  });

  it("sends an empty note as null and an unreadable amount as 0", () => {
    const now = new Date("2025-03-14T07:30:00.000Z");
    expect(payment_record("P1", "17500", "SALARY", "", now)).toEqual({ id: "", personnel_id: "P1", amount: 17500, kind: "SALARY", notes: null, created_at: "2025-03-14T07:30:00.000Z" });
    expect(payment_record("P1", "", "BONUS", "Bayram", now)).toMatchObject({ amount: 0, notes: "Bayram" });
  });

  describe("in Istanbul time", () => {
    beforeAll(() => {
      vi.stubEnv("TZ", "Europe/Istanbul");
    });
    afterAll(() => {
      vi.unstubAllEnvs();
    });

    it("dates a payment in Turkish long form, by the local day", () => {
      expect(long_date("2025-03-05T10:00:00.000Z")).toBe("5 Mart 2025");
      expect(long_date("2025-12-20T21:30:05.123+00:00")).toBe("21 Aralık 2025");
    });
  });
});
