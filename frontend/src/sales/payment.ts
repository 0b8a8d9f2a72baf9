// One payment at the counter: the terminal, the sale transaction and the receipt. It runs on
// the basket store's copy, not on the screen, so leaving the counter neither ends it nor lets a
// second one start, and the terminal's answer is handled wherever the cashier is.
import { ask_confirm, show_error, show_toast } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { print_receipt_html } from "../common/print_templates";
import { contained_tax, line_tax_rate, useBasketStore, type PaymentCopy, type PaymentMethod } from "./basket_store";

export type PaymentStart = "started" | "busy" | "empty" | "needs_customer";

// Runs the whole payment and answers whether it started; the promise ends with the payment.
export async function run_payment(method: PaymentMethod, quickReceipt: boolean): Promise<PaymentStart> {
  const store = useBasketStore.getState();
  if (store.payment !== null) return "busy";
  if (store.basket.length === 0) return "empty";
  if (method === "ACCOUNT" && !store.selectedCustomerId) return "needs_customer";
  const copy = store.beginPayment(method);
  if (!copy) return "busy";
  try {
    await pay(copy, quickReceipt);
  } finally {
    useBasketStore.getState().endPayment();
  }
  return "started";
}

// Asks the terminal; answers whether it took the money, or null when the payment ends here.
async function ask_terminal(copy: PaymentCopy): Promise<boolean | null> {
  const store = useBasketStore.getState();
  let answer: string;
  store.setTerminalWaiting(true);
  try {
    answer = await invoke_command<string>("trigger_pos_payment", { amount: copy.total, paymentMethod: copy.method });
  } catch (err) {
    console.error("POS terminal error:", err);
    if (copy.method !== "CREDIT_CARD") return false;
    const r = await ask_confirm(
      "Terminal Bağlantı Hatası",
      "Banka POS terminaline ulaşılamadı. İşleme manuel (pos cihazı olmadan) devam edilip yerel yazıcıdan bilgi fişi kesilsin mi?",
      "Evet, Devam Et",
    );
    return r.isConfirmed ? false : null;
  } finally {
    store.setTerminalWaiting(false);
  }
  show_toast(String(answer));
  return true;
}

async function print_local_receipt(copy: PaymentCopy, quickReceipt: boolean): Promise<void> {
  if (quickReceipt) {
    try {
      await invoke_command("print_receipt", { saleId: "LAST" });
      show_toast("Satış tamamlandı ve yerel fiş yazdırıldı.");
    } catch {
      await show_error("Yazdırma Hatası", "Satış başarılı ancak yerel fiş yazdırılamadı.");
    }
    return;
  }
  const r = await ask_confirm("Satış Başarılı", "Satış tamamlandı. Fiş yazdırmak ister misiniz?", "PROFESYONEL FİŞ (A4/PDF)", {
    icon: "success",
    cancelText: "HIZLI TERMAL ÇIKTI",
  });
  if (r.isConfirmed) {
    // The same rates as the sale's own tax amounts: the product's, else the shop default.
    const vat = copy.lines.reduce((s, l) => s + contained_tax(l.total, line_tax_rate(l, copy.taxRate)), 0);
    await print_receipt_html("Satış Fişi", copy.lines, copy.total, "QUORVEX POS", vat);
  } else if (r.dismiss === "cancel") {
    await invoke_command("print_receipt", { saleId: "LAST" }).catch(() => undefined);
  }
}

// The payment stays in progress through the receipt, so "LAST" is still this sale.
async function pay(copy: PaymentCopy, quickReceipt: boolean): Promise<void> {
  // A sale on account takes no money now, so the terminal is not asked.
  const taken = copy.method === "ACCOUNT" ? false : await ask_terminal(copy);
  if (taken === null) return;
  try {
    await useBasketStore.getState().checkout(copy);
    if (!taken) await print_local_receipt(copy, quickReceipt);
    show_toast("Satış başarıyla tamamlandı.");
  } catch (err) {
    void show_error("Ödeme Hatası", error_text(err));
  }
}
