import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  default_label_template,
  default_receipt_template,
  fill_label_template,
  fill_receipt_template,
  print_label_html,
  print_receipt_html,
} from "./print_templates";
import { install_bridge, type TableBridge } from "./test_bridge";

const base = { title: "Satış Fişi", total: 10, header: "TARNIK", tax: 0, date: "14.03.2025 10:30:00", queryNo: "42" };

describe("the receipt template", () => {
  it("fills every placeholder, upper-cases the title without language rules and keeps {{discount}}", () => {
    const html = fill_receipt_template("{{header}}|{{title}}|{{date}}|{{queryNo}}|{{total}}|{{tax}}|{{discount}}|{{title}}", {
      ...base,
      items: [],
    });
    expect(html).toBe("TARNIK|SATIŞ FIŞI|14.03.2025 10:30:00|42|10.00|0.00|{{discount}}|SATIŞ FIŞI");
  });

  it("escapes the header, title and names, and prints $& as it stands", () => {
    const html = fill_receipt_template("{{header}} {{title}} {{items}}", {
      ...base,
      header: "$&",
      title: "<b>'x'</b>",
      items: [{ product_name: 'Süt "tam" & <yağlı>', quantity: 1, total_price: 10 }],
    });
    expect(html).toContain("$&amp; &lt;B&gt;&#39;X&#39;&lt;/B&gt;");
    expect(html).toContain("Süt &quot;tam&quot; &amp; &lt;yağlı&gt;");
    expect(html).not.toContain("<yağlı>");
  });

  it("writes each line with its quantity, unit price and total, from sale items or basket lines", () => {
    const html = fill_receipt_template("{{items}}|{{tax}}", {
      ...base,
      items: [
        { product_name: "Peynir", quantity: 0.5, total_price: 10 },
        { product_name: "", name: "Ekmek", quantity: 2, total_price: 0, total: 15, tax_amount: 1.25 },
        { name: "Elma", quantity: 0, total: 0 },
      ],
    });
    expect(html).toContain('<div style="font-weight:bold;">Peynir</div><div style="font-size:10px;">0.5 Adet x ₺20.00</div>');
    expect(html).toContain("₺10.00</td>");
    expect(html).toContain("Ekmek</div><div style=\"font-size:10px;\">2 Adet x ₺7.50</div>");
    expect(html).toContain("0 Adet x ₺0.00");
    expect(html.endsWith("|1.25")).toBe(true);
  });

  it("has the default receipt's fixed texts and no discount placeholder", () => {
    for (const t of ["TARİH:", "FİŞ NO:", "ÜRÜN ADI", "TUTAR", "TOPLAM KDV", "BU BİR BİLGİ FİŞİDİR. MALİ DEĞERİ YOKTUR.", "Bizi Tercih Ettiğiniz İçin Teşekkür Ederiz."]) {
      expect(default_receipt_template).toContain(t);
    }
    expect(default_receipt_template).not.toContain("{{discount}}");
  });
});

describe("the label template", () => {
  it("fills name, price and barcode, escaped, with an empty barcode when there is none", () => {
    expect(fill_label_template("{{name}}|{{price}}|{{barcode}}", { name: "A&B", sale_price: 12.5, barcode: null })).toBe("A&amp;B|12.50|");
    expect(fill_label_template(default_label_template, { name: "X", sale_price: 1, barcode: "<1>" })).toContain("&lt;1&gt;");
  });
});

describe("printing", () => {
  let bridge: TableBridge;
  let printed: number;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = install_bridge();
    printed = 0;
    vi.spyOn(HTMLIFrameElement.prototype, "contentWindow", "get").mockImplementation(function (this: HTMLIFrameElement) {
      const doc = this.ownerDocument.implementation.createHTMLDocument("");
      return { document: doc, focus: () => undefined, print: () => void printed++ } as unknown as Window;
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    document.body.innerHTML = "";
  });

  it("sends the receipt to a SYSTEM printer natively and opens no frame", async () => {
    bridge.answers.set("get_app_settings", () => ({ receipt_printer_mode: "SYSTEM", receipt_printer_port: "HP", receipt_custom_html: "" }));
    bridge.answers.set("print_html_content", () => null);
    await print_receipt_html("Satış Fişi", [{ name: "Çay", quantity: 1, total: 5 }], 5);
    const call = bridge.calls.find((c) => c.cmd === "print_html_content")!;
    expect(call.args.printerName).toBe("HP");
    expect(call.args.html).toContain("SATIŞ FIŞI");
    expect(document.querySelector("iframe")).toBeNull();
  });

  it("falls back to the print dialog when native printing fails, and removes the frame", async () => {
    bridge.answers.set("get_app_settings", () => ({ receipt_printer_mode: "SYSTEM", receipt_printer_port: "HP" }));
    bridge.answers.set("print_html_content", () => {
      throw "yazıcı yok";
    });
    const err = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await print_receipt_html("Satış Fişi", [], 0);
    expect(err).toHaveBeenCalledWith("Native printing failed, falling back to browser:", "yazıcı yok");
    expect(document.querySelector("iframe")).not.toBeNull();
    vi.advanceTimersByTime(500);
    expect(printed).toBe(1);
    vi.advanceTimersByTime(1000);
    expect(document.querySelector("iframe")).toBeNull();
  });

  it("uses the default template and the print dialog when the settings cannot be read", async () => {
    await print_label_html({ name: "Süt", sale_price: 3, barcode: "1" });
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["get_app_settings"]);
    vi.advanceTimersByTime(800);
    expect(printed).toBe(1);
    vi.advanceTimersByTime(1000);
    expect(document.querySelector("iframe")).toBeNull();
  });

  // Pins the fault where the label followed the receipt printer's mode and port.
  it.each([
    ["label on SYSTEM, receipt on USB", { label_printer_mode: "SYSTEM", label_printer_port: "Zebra", receipt_printer_mode: "USB", receipt_printer_port: "USB001" }, "Zebra"],
    ["both on SYSTEM", { label_printer_mode: "SYSTEM", label_printer_port: "Zebra", receipt_printer_mode: "SYSTEM", receipt_printer_port: "HP" }, "Zebra"],
    ["label on USB, receipt on SYSTEM", { label_printer_mode: "USB", label_printer_port: "USB001", receipt_printer_mode: "SYSTEM", receipt_printer_port: "HP" }, null],
    ["label on SYSTEM without a printer name", { label_printer_mode: "SYSTEM", label_printer_port: "", receipt_printer_mode: "SYSTEM", receipt_printer_port: "HP" }, null],
  ])("prints a label by the label printer's settings: %s", async (_name, settings, printer) => {
    bridge.answers.set("get_app_settings", () => settings);
    bridge.answers.set("print_html_content", () => null);
    await print_label_html({ name: "Süt", sale_price: 3, barcode: "1" });
    const sent = bridge.calls.filter((c) => c.cmd === "print_html_content").map((c) => c.args.printerName);
    expect(sent).toEqual(printer === null ? [] : [printer]);
    expect(document.querySelector("iframe") === null).toBe(printer !== null);
  });
});
