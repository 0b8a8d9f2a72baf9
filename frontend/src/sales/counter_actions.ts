// What the cashier's presses do at the counter. Each reads the stores as they stand when it
// runs; while a payment is in progress the ones that would change the basket do nothing.
import { after_message, in_message, message_shows, show_error, show_toast } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import type { Customer, Product } from "../common/records";
import { is_weighed_unit, parse_barcode_input, weighed_quantity } from "./barcode_entry";
import { useBasketStore, type PaymentMethod } from "./basket_store";
import { reload_customers, set_barcode, show, useCounterStore } from "./counter_store";
import { run_payment } from "./payment";
import { useScaleStore } from "./scale_store";
import { is_shortcut_key, shortcut_action } from "./shortcuts";

const basket = useBasketStore.getState;
const counter = useCounterStore.getState;
const paying = () => basket().payment !== null;

// The barcode field, registered by the field itself.
let field: HTMLInputElement | null = null;

export function register_barcode_field(el: HTMLInputElement | null): void {
  field = el;
}

// With `select`, the text in the field is selected, so that the next scan replaces it instead of
// being appended to it.
export function focus_barcode(select = false): void {
  field?.focus();
  if (select) field?.select();
}

function is_entry(el: Element | null): boolean {
  return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement;
}

// Whether the focus may go back to the barcode field: nothing else asks for typing and no
// dialog or message holds it.
function field_may_take_focus(next: Element | null): boolean {
  const c = counter();
  if (is_entry(next) || next?.closest('[role="dialog"], [role="alertdialog"]') || in_message(next)) return false;
  return !basket().isPaymentModalOpen && !basket().payment?.question && !c.customerSearch && !c.showQuickMenu;
}

// Keeps the scanner's input landing in the barcode field: when the focus leaves for something
// that takes no typing, or a panel that took it closes, it goes back. After a payment question or
// the payment's end the text kept in the field is selected. Answers the undo.
export function keep_barcode_focus(): () => void {
  let pending: ReturnType<typeof setTimeout> | null = null;
  let select = false;
  let stopped = false;
  // After the focus has settled, so a click's own focus change is done first; a message box
  // keeps the focus until it has closed.
  const later = (selecting = false) => {
    select ||= selecting;
    if (pending !== null) clearTimeout(pending);
    pending = setTimeout(() => {
      pending = null;
      if (stopped) return;
      if (message_shows()) return after_message(later);
      if (document.activeElement !== field && field_may_take_focus(document.activeElement)) focus_barcode(select);
      select = false;
    }, 0);
  };
  const onFocusOut = (e: FocusEvent) => {
    if (!field_may_take_focus(e.relatedTarget as Element | null)) return;
    later();
  };
  document.addEventListener("focusout", onFocusOut);
  const stopCounter = useCounterStore.subscribe((s, prev) => {
    if ((prev.customerSearch && !s.customerSearch) || (prev.showQuickMenu && !s.showQuickMenu)) later();
  });
  const stopBasket = useBasketStore.subscribe((s, prev) => {
    if ((prev.payment?.question && !s.payment?.question) || (prev.payment && !s.payment)) later(true);
    else if (prev.isPaymentModalOpen && !s.isPaymentModalOpen) later();
  });
  return () => {
    stopped = true;
    if (pending !== null) clearTimeout(pending);
    document.removeEventListener("focusout", onFocusOut);
    stopCounter();
    stopBasket();
  };
}

// The weighed quantity, or null (with the error shown) when the scale has nothing on it.
function weighed(p: Product, multiplier: number | undefined, error: string): number | null {
  const { weight, isConnected, tare } = useScaleStore.getState();
  if (!(isConnected && weight.value > 0)) {
    void show_error("Terazi Hatası", error);
    return null;
  }
  return weighed_quantity(weight.value, tare, p.tare_weight, multiplier);
}

// After an entry the focus is back in the field, its text (when it stays) selected; when a
// message tells of a failure, once that has closed, so Enter and Escape close the message first.
function back_to_field(): void {
  if (field_may_take_focus(null)) focus_barcode(true);
}

// While a payment runs nothing enters the basket: the code waits in the field, selected, so
// that another scan replaces it, and Enter adds it once the payment has ended.
function refuse_during_payment(): void {
  show_toast("warning", "Ödeme sürüyor: sepete ürün eklenemez.");
  back_to_field();
}

export async function enter_barcode(): Promise<void> {
  const text = counter().barcode;
  if (text === "") return;
  if (paying()) return refuse_during_payment();
  useCounterStore.setState({ searching: true });
  try {
    const parsed = parse_barcode_input(text);
    if (!parsed.ok) {
      show_toast("Geçersiz Miktar", parsed.error);
      return;
    }
    let product: Product | null;
    try {
      product = await invoke_command<Product | null>("search_product", { barcode: parsed.barcode });
    } catch (err) {
      console.error("Ürün aranamadı:", err);
      return;
    }
    // A payment started while the code was looked up.
    if (paying()) return refuse_during_payment();
    if (!product) {
      void show_error("Ürün Bulunamadı", "Bu barkoda ait ürün sistemde kayıtlı değil.");
      return;
    }
    let qty: number | null = parsed.multiplier;
    if (is_weighed_unit(product.unit)) {
      qty = weighed(product, parsed.multiplier, "Terazi üzerinde ürün bulunamadı. Lütfen ürünü teraziye koyun.");
      if (qty === null) return;
    }
    basket().addToBasket(product, qty);
    set_barcode("");
    show_toast(parsed.multiplier > 1 ? `${parsed.multiplier} adet ${product.name} sepete eklendi.` : `${product.name} sepete eklendi.`);
  } finally {
    useCounterStore.setState({ searching: false });
    after_message(back_to_field);
  }
}

export function add_tile(p: Product): void {
  if (paying()) return;
  let qty: number | null = 1;
  if (is_weighed_unit(p.unit)) {
    qty = weighed(p, undefined, "Terazi bağlı değil veya üzerinde yük yok.");
    if (qty === null) return;
  }
  basket().addToBasket(p, qty);
  show_toast(`${p.name} eklendi`);
}

export function open_customer_search(): void {
  if (paying()) return;
  show("customerSearch", true);
  reload_customers();
}

// The payment belongs to the basket store; a sale on account without its customer first
// opens the chooser.
export function pay(method: PaymentMethod): void {
  void run_payment(method, counter().quickReceipt).then((r) => {
    if (r === "needs_customer") open_customer_search();
  });
}

export function open_panel(): void {
  if (paying()) return;
  basket().setPanelMethod("CASH");
  basket().setPaymentModalOpen(true);
}

// The customer belongs to a sale on account only; any other method leaves the sale without one.
export function choose_panel_method(m: PaymentMethod): void {
  if (paying()) return;
  basket().setPanelMethod(m);
  if (m !== "ACCOUNT") basket().setSelectedCustomer(null);
  else if (!basket().selectedCustomerId) open_customer_search();
}

export function close_panel(): void {
  if (paying()) return;
  basket().setPaymentModalOpen(false);
  basket().setSelectedCustomer(null);
}

export function pick_customer(c: Customer): void {
  if (paying()) return;
  basket().setSelectedCustomer(c.id);
  show("customerSearch", false);
}

// The page's key handler while the counter shows.
export function on_counter_key(e: KeyboardEvent): void {
  const shortcuts = counter().shortcuts;
  if (!shortcuts || window.location.hash.includes("settings")) return;
  const running = paying();
  // Escape belongs to the dialogs: it closes the one on top (common/use_modal_dialog.ts).
  if (!is_shortcut_key(e.key, shortcuts)) return;
  e.preventDefault();
  e.stopPropagation();
  const action = shortcut_action(e.key, shortcuts);
  // During a payment only the focus key acts; the others would change the basket or pay again.
  if (running && action !== "focus_barcode") return;
  const hasLines = basket().basket.length > 0;
  switch (action) {
    case "focus_barcode":
      focus_barcode();
      break;
    case "cancel_sale":
    case "clear_basket":
      basket().clearBasket();
      show_toast("Satış İptal Edildi");
      break;
    case "open_customer_search":
      // The same choice as the panel's CARİ / BORÇ.
      basket().setPanelMethod("ACCOUNT");
      basket().setPaymentModalOpen(true);
      open_customer_search();
      break;
    case "complete_payment_cash":
      if (hasLines) pay("CASH");
      break;
    case "complete_payment_card":
      if (hasLines) pay("CREDIT_CARD");
      break;
  }
}
