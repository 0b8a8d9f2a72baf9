import { afterEach, describe, expect, it, vi } from "vitest";
import {
  campaign_counts,
  campaign_form_error,
  campaign_form_state,
  campaign_payload,
  default_dates,
  end_text,
  kind_info,
  value_field,
  value_text,
  type Campaign,
  type CampaignFormState,
} from "./campaign_logic";

const campaign = (over: Partial<Campaign>): Campaign => ({
  id: "C",
  title: "Yaz",
  description: null,
  kind: "DISCOUNT",
  value: 10,
  start_date: "2025-06-01T00:00:00.000Z",
  end_date: "2025-06-30T00:00:00.000Z",
  is_active: true,
  ...over,
});

describe("a campaign card", () => {
  it.each([
    ["DISCOUNT", 15, "İndirim", "orange", "%15 İndirim"],
    ["COUPON", 50, "Kupon", "blue", "50 TL Kupon"],
    ["LOYALTY", 200, "Sadakat", "amber", "200 Puan"],
    ["FOO", 7, "FOO", "neutral", "7 Puan"],
    ["DISCOUNT", 12.5, "İndirim", "orange", "%12.5 İndirim"],
  ])("of kind %s and value %s is labelled %s in %s and reads %s", (kind, value, label, tone, text) => {
    expect(kind_info(kind)).toEqual({ kind, label, tone });
    expect(value_text({ kind, value })).toBe(text);
  });

  it("shows the end day as a Turkish short date, or a dash without one", () => {
    expect(end_text("2025-06-30T00:00:00.000Z")).toBe("30.06.2025");
    expect(end_text("")).toBe("—");
    expect(end_text(null)).toBe("—");
  });
});

describe("the counts", () => {
  it("split the campaigns into active and passive", () => {
    expect(campaign_counts([campaign({ id: "a" }), campaign({ id: "b", is_active: false }), campaign({ id: "c" })])).toEqual({ active: 2, passive: 1, total: 3 });
    expect(campaign_counts([])).toEqual({ active: 0, passive: 0, total: 0 });
  });
});

describe("the campaign form", () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it("proposes today and thirty days on, both in UTC", () => {
    vi.stubEnv("TZ", "Europe/Istanbul");
    // 01:00 on 1 March in Turkey is the last day of February in UTC.
    expect(default_dates(new Date("2025-02-28T22:00:00.000Z"))).toEqual({ start: "2025-02-28", end: "2025-03-30" });
    expect(campaign_form_state(null, new Date("2025-06-01T08:00:00Z"))).toEqual({
      id: "",
      title: "",
      description: "",
      kind: "DISCOUNT",
      value: "",
      start_date: "2025-06-01",
      end_date: "2025-07-01",
      is_active: true,
    });
  });

  it("copies a campaign to edit with its value as text, its days, and defaults for missing dates", () => {
    const now = new Date("2025-06-01T08:00:00Z");
    expect(campaign_form_state(campaign({ value: 15, is_active: false }), now)).toMatchObject({ value: "15", start_date: "2025-06-01", end_date: "2025-06-30", is_active: false, description: "" });
    expect(campaign_form_state(campaign({ start_date: "", end_date: "" }), now)).toMatchObject({ start_date: "2025-06-01", end_date: "2025-07-01" });
  });

  const good: CampaignFormState = { ...campaign_form_state(null, new Date("2025-06-01T08:00:00Z")), title: "Yaz", value: "10" };

  it.each([
    ["a title of blanks, before a bad value", { title: "   ", value: "0" }, "Kampanya başlığı boş bırakılamaz."],
    ["an empty value, before bad dates", { value: "", end_date: "2025-05-01" }, "Geçerli bir değer giriniz."],
    ["a value of 0", { value: "0" }, "Geçerli bir değer giriniz."],
    ["a negative value", { value: "-1" }, "Geçerli bir değer giriniz."],
    ["an end a day before the start", { start_date: "2025-06-10", end_date: "2025-06-09" }, "Bitiş tarihi başlangıçtan önce olamaz."],
    ["an end on the start day", { start_date: "2025-06-10", end_date: "2025-06-10" }, null],
    ["a filled form", {}, null],
  ])("answers %s with its refusal", (_name, over, text) => {
    expect(campaign_form_error({ ...good, ...over })).toBe(text);
  });

  it("sends the value as a number, the days as midnight UTC and the description as typed", () => {
    expect(campaign_payload({ ...good, value: "12.5" })).toEqual({
      id: "",
      title: "Yaz",
      description: "",
      kind: "DISCOUNT",
      value: 12.5,
      start_date: "2025-06-01T00:00:00.000Z",
      end_date: "2025-07-01T00:00:00.000Z",
      is_active: true,
    });
  });

  it.each([
    ["DISCOUNT", "İndirim Oranı (%)", "%"],
    ["COUPON", "Kupon Değeri (TL)", "₺"],
    ["LOYALTY", "Puan Değeri", "₺"],
  ])("labels the value of a %s campaign %s with the prefix %s", (kind, label, prefix) => {
    expect(value_field(kind)).toEqual({ label, prefix });
  });
});
