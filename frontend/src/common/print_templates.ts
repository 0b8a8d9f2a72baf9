import { invoke_command } from "../shell/ipc";

// The HTML receipt and shelf label: the shop's own template from the settings, or the built-in
// one. "SYSTEM" printers get the document natively; otherwise, or when that fails, the web
// view's print dialog prints it from a hidden frame. Callers never see a failure.

export const default_receipt_template = `<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<style>
  @page { size: 80mm auto; margin: 0; }
  body { font-family: 'Courier New', Courier, monospace; width: 80mm; padding: 5mm; margin: 0; background: #fff; color: #000; box-sizing: border-box; }
  .content { width: 70mm; }
  .header { text-align: center; margin-bottom: 5mm; }
  .header h1 { font-size: 20px; font-weight: bold; text-transform: uppercase; letter-spacing: 1px; margin: 0; }
  .title { font-size: 14px; font-weight: bold; border-top: 1px solid #000; border-bottom: 1px solid #000; padding: 1mm 0; margin: 2mm 0; }
  .info { font-size: 11px; text-align: left; }
  table { width: 100%; font-size: 12px; border-collapse: collapse; }
  th { border-bottom: 1px solid #000; text-align: left; }
  th.amount { text-align: right; }
  td { padding: 2mm 0; vertical-align: top; border-bottom: 0.5px solid #eee; }
  .totals { margin-top: 4mm; border-top: 2px solid #000; padding: 2mm 0; }
  .row { display: flex; justify-content: space-between; }
  .tax { font-size: 13px; }
  .grand { font-size: 22px; font-weight: 900; border-top: 1px double #000; }
  .footer { text-align: center; font-size: 10px; line-height: 1.4; margin-top: 8mm; border-top: 1px dashed #000; padding-top: 4mm; }
</style>
</head>
<body>
<div class="content">
  <div class="header">
    <h1>{{header}}</h1>
    <div class="title">{{title}}</div>
  </div>
  <div class="info">
    <b>TARİH:</b> {{date}}<br>
    <b>FİŞ NO:</b> {{queryNo}}
  </div>
  <table>
    <thead>
      <tr><th style="width:70%">ÜRÜN ADI</th><th class="amount" style="width:30%">TUTAR</th></tr>
    </thead>
    <tbody>
      {{items}}
    </tbody>
  </table>
  <div class="totals">
    <div class="row tax"><span>TOPLAM KDV</span><span>₺{{tax}}</span></div>
    <div class="row grand"><span>TOPLAM</span><span>₺{{total}}</span></div>
  </div>
  <div class="footer">BU BİR BİLGİ FİŞİDİR. MALİ DEĞERİ YOKTUR.<br>Bizi Tercih Ettiğiniz İçin Teşekkür Ederiz.</div>
</div>
</body>
</html>`;

export const default_label_template = `<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<style>
  @page { size: 40mm 30mm; margin: 0; }
  * { box-sizing: border-box; margin: 0; padding: 0; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  html, body, .label { position: fixed; top: 0; left: 0; width: 40mm; height: 30mm; background: #fff; overflow: hidden; }
  @media print { html, body, .label { width: 40mm; height: 30mm; overflow: hidden; } }
  .label { padding: 2mm; display: flex; flex-direction: column; }
  .brand { font-size: 5px; font-weight: 800; font-family: sans-serif; text-transform: uppercase; border-bottom: 0.3pt solid #000; padding-bottom: 0.5mm; }
  .name { font-size: 9px; font-weight: 800; line-height: 1.1; font-family: sans-serif; text-transform: uppercase; margin-top: 1.5mm; flex: 1; overflow: hidden; display: -webkit-box; -webkit-line-clamp: 3; -webkit-box-orient: vertical; }
  .bottom { margin-top: auto; display: flex; justify-content: space-between; align-items: flex-end; }
  .price { font-size: 18px; font-weight: 900; line-height: 1; letter-spacing: -0.5px; font-family: sans-serif; }
  .barcode { font-size: 7px; font-weight: bold; font-family: monospace; text-align: right; }
</style>
</head>
<body>
<div class="label">
  <div class="brand">TARNIK ETİKET SİSTEMİ</div>
  <div class="name">{{name}}</div>
  <div class="bottom">
    <div class="price">₺{{price}}</div>
    <div class="barcode">{{barcode}}</div>
  </div>
</div>
</body>
</html>`;

export function escape_html(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// Every occurrence, with no pattern meaning in the replacement ("$&" stays "$&").
function put(template: string, key: string, value: string): string {
  return template.split(key).join(value);
}

export interface ReceiptItem {
  product_name?: string | null;
  name?: string | null;
  quantity: number;
  total_price?: number | null;
  total?: number | null;
  tax_amount?: number | null;
}

function item_name(item: ReceiptItem): string {
  return item.product_name ? item.product_name : (item.name ?? "");
}

function item_total(item: ReceiptItem): number {
  return item.total_price ? item.total_price : (item.total ?? 0);
}

export function receipt_rows(items: ReceiptItem[]): string {
  return items
    .map((item) => {
      const total = item_total(item);
      // A line of quantity 0 (weighed below the tares) prints a unit price of 0, not Infinity.
      const unit = item.quantity ? total / item.quantity : 0;
      return `<tr>
  <td><div style="font-weight:bold;">${escape_html(item_name(item))}</div><div style="font-size:10px;">${String(item.quantity)} Adet x ₺${unit.toFixed(2)}</div></td>
  <td style="text-align: right; vertical-align:top; font-weight:bold;">₺${total.toFixed(2)}</td>
</tr>`;
    })
    .join("\n");
}

export interface ReceiptFill {
  title: string;
  items: ReceiptItem[];
  total: number;
  header: string;
  tax: number;
  date: string;
  queryNo: string;
}

export function fill_receipt_template(template: string, f: ReceiptFill): string {
  const tax = f.tax !== 0 ? f.tax : f.items.reduce((s, i) => s + (i.tax_amount ?? 0), 0);
  let html = put(template, "{{header}}", escape_html(f.header));
  html = put(html, "{{title}}", escape_html(f.title.toUpperCase()));
  html = put(html, "{{date}}", f.date);
  html = put(html, "{{total}}", f.total.toFixed(2));
  html = put(html, "{{tax}}", tax.toFixed(2));
  html = put(html, "{{queryNo}}", f.queryNo);
  return put(html, "{{items}}", receipt_rows(f.items));
}

export interface LabelProduct {
  name: string;
  sale_price: number;
  barcode?: string | null;
}

export function fill_label_template(template: string, p: LabelProduct): string {
  let html = put(template, "{{name}}", escape_html(p.name));
  html = put(html, "{{price}}", p.sale_price.toFixed(2));
  return put(html, "{{barcode}}", escape_html(p.barcode ?? ""));
}

type Settings = Record<string, unknown>;

async function read_settings(): Promise<Settings> {
  try {
    return (await invoke_command<Settings>("get_app_settings")) ?? {};
  } catch {
    return {};
  }
}

function text_setting(s: Settings, key: string): string {
  const v = s[key];
  return typeof v === "string" ? v : "";
}

// The system printer that a document of this printer's settings goes to, or null for the
// browser's print dialog.
function native_printer(s: Settings, printer: "receipt" | "label"): string | null {
  const port = text_setting(s, `${printer}_printer_port`);
  return s[`${printer}_printer_mode`] === "SYSTEM" && port !== "" ? port : null;
}

// Sends the page to the system printer the settings name, if any; answers whether it went. A
// failure is logged under `failure` and leaves the browser's own printing to the caller.
async function printed_natively(html: string, printer: string | null, failure: string): Promise<boolean> {
  if (printer === null) return false;
  try {
    await invoke_command("print_html_content", { html, printerName: printer });
    return true;
  } catch (error) {
    console.error(failure, error);
    return false;
  }
}

// A frame added to the page (styled by `css`) that holds `html`, for the browser's print dialog.
function frame_holding(html: string, css: string): HTMLIFrameElement {
  const frame = document.createElement("iframe");
  frame.style.cssText = css;
  document.body.appendChild(frame);
  const doc = frame.contentWindow?.document;
  doc?.open();
  doc?.write(html);
  doc?.close();
  return frame;
}

function print_frame(frame: HTMLIFrameElement): void {
  frame.contentWindow?.focus();
  frame.contentWindow?.print();
}

export async function print_receipt_html(
  title: string,
  items: ReceiptItem[],
  total: number,
  header = "TARNIK",
  tax = 0,
  discount = 0,
): Promise<void> {
  void discount; // the receipt shows no discount
  const settings = await read_settings();
  const template = text_setting(settings, "receipt_custom_html") || default_receipt_template;
  const html = fill_receipt_template(template, {
    title,
    items,
    total,
    header,
    tax,
    date: new Date().toLocaleString("tr-TR"),
    queryNo: String(Math.floor(Math.random() * 1_000_000_000)),
  });
  if (await printed_natively(html, native_printer(settings, "receipt"), "Native printing failed, falling back to browser:")) return;
  const frame = frame_holding(html, "position:fixed;right:0;bottom:0;width:0;height:0;border:0;");
  setTimeout(() => {
    print_frame(frame);
    setTimeout(() => frame.remove(), 1000);
  }, 500);
}

export async function print_label_html(product: LabelProduct): Promise<void> {
  const settings = await read_settings();
  const template = text_setting(settings, "label_custom_html") || default_label_template;
  const html = fill_label_template(template, product);
  if (await printed_natively(html, native_printer(settings, "label"), "Native label printing failed:")) return;
  const frame = frame_holding(html, "position:fixed;top:0;left:0;width:40mm;height:30mm;border:0;z-index:-1000;visibility:hidden;");
  frame.addEventListener("load", () => {
    setTimeout(() => {
      print_frame(frame);
      setTimeout(() => frame.remove(), 1000);
    }, 500);
  });
  setTimeout(() => {
    if (!frame.isConnected) return;
    print_frame(frame);
    setTimeout(() => {
      if (frame.isConnected) frame.remove();
    }, 1000);
  }, 800);
}
