// What the cashier's presses do at the counter. Each reads the stores as they stand when it
// runs; while a payment is in progress the ones that would change the basket do nothing.
import { after_message, show_error, show_toast } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import type { Customer, Product } from "../common/records";
import { is_weighed_unit, parse_barcode_input, weighed_quantity } from "./barcode_entry";
import { back_to_field, focus_barcode } from "./barcode_field";
import { useBasketStore, type PaymentMethod } from "./basket_store";
import { reload_customers, set_barcode, show, useCounterStore } from "./counter_store";
import { run_payment } from "./payment";
import { scale_moment, type ScaleMoment } from "./scale_store";
import { chooser_code, enter_field_code, keep_scans } from "./scan_keeper";
import { shortcut_action } from "./shortcuts";

// Focusing the field is one of the counter's actions too (its shortcut, a dialog's fallback), and
// so are the Enter in the field and a code entered in the customer chooser, which the counter's
// code handling (scan_keeper.ts) answers, as codes may be kept.
export { chooser_code, enter_field_code, focus_barcode };

const basket = useBasketStore.getState;
const counter = useCounterStore.getState;
const paying = () => basket().payment !== null;

// The visit of the counter under way (0: none), so an answer that comes after it was left is
// dropped; and whether the field's own code is being looked up in it.
let visit = 0;
let visits = 0;
let field_looking = 0;

function begin_visit(): number {
  visit = ++visits;
  field_looking = 0;
  return visit;
}

// Ends the visit; answers whether the field's code was being looked up.
function end_visit(): boolean {
  const was = field_looking !== 0 && field_looking === visit;
  visit = 0;
  field_looking = 0;
  return was;
}

// The weighed quantity, or null (with the error shown) when the scale had nothing on it.
function weighed(p: Product, multiplier: number | undefined, error: string, at: ScaleMoment = scale_moment()): number | null {
  if (!(at.connected && at.value > 0)) {
    void show_error("Terazi Hatası", error);
    return null;
  }
  return weighed_quantity(at.value, at.tare, p.tare_weight, multiplier);
}


// While a payment runs nothing enters the basket: the code waits in the field, selected, so
// that another scan replaces it, and Enter adds it once the payment has ended.
function refuse_during_payment(): void {
  show_toast("warning", "Ödeme sürüyor: sepete ürün eklenemez.");
  back_to_field();
}

// The field's code, entered at its Enter (or the keypad's GİRİŞ) with the scale as it read then.
// An answer that comes after the counter was left is dropped.
export async function enter_barcode(at: ScaleMoment = scale_moment()): Promise<Entered | null> {
  const text = counter().barcode;
  if (text === "" || counter().searching) return null;
  if (paying()) {
    refuse_during_payment();
    return "paying";
  }
  const v = visit;
  field_looking = v;
  try {
    return await enter_code(text, at, true, () => visit === v && v !== 0);
  } finally {
    if (field_looking === v) field_looking = 0;
  }
}

// How an entry ended: added; told in a message; refused as a payment runs; failed without a
// word (console); or dropped, the counter having been left meanwhile.
export type Entered = "added" | "told" | "paying" | "failed" | "left";

// Looks a code up and adds its product. The field's own code (`from_field`) leaves the field
// once added; any other code leaves the field's text as it is. `still` tells whether the answer
// is still wanted; `failed` gets the text of a look-up that could not be made; `quiet`: a code
// not found opens no message.
export async function enter_code(
  text: string,
  at: ScaleMoment,
  from_field: boolean,
  still: () => boolean = () => true,
  failed?: (text: string) => void,
  quiet = false,
): Promise<Entered> {
  useCounterStore.setState({ searching: true });
  try {
    const parsed = parse_barcode_input(text);
    if (!parsed.ok) {
      show_toast("Geçersiz Miktar", parsed.error);
      return "failed";
    }
    let product: Product | null;
    try {
      product = await invoke_command<Product | null>("search_product", { barcode: parsed.barcode });
    } catch (err) {
      console.error("Ürün aranamadı:", err);
      failed?.(error_text(err));
      return "failed";
    }
    if (!still()) return "left";
    // A payment started while the code was looked up.
    if (paying()) {
      if (from_field) refuse_during_payment();
      return "paying";
    }
    if (!product) {
      if (!quiet) void show_error("Ürün Bulunamadı", "Bu barkoda ait ürün sistemde kayıtlı değil.");
      return "told";
    }
    let qty: number | null = parsed.multiplier;
    if (is_weighed_unit(product.unit)) {
      qty = weighed(product, parsed.multiplier, "Terazi üzerinde ürün bulunamadı. Lütfen ürünü teraziye koyun.", at);
      if (qty === null) return "told";
    }
    basket().addToBasket(product, qty);
    if (from_field) set_barcode("");
    show_toast(parsed.multiplier > 1 ? `${parsed.multiplier} adet ${product.name} sepete eklendi.` : `${product.name} sepete eklendi.`);
    return "added";
  } finally {
    // The field first, then the end of the look-up, on which the codes typed meanwhile go on.
    if (still()) after_message(back_to_field);
    useCounterStore.setState({ searching: false });
  }
}

// The counter shows: its code handling starts for a new visit, with the actions it enters codes
// by; answers the end of the visit.
export function start_counter_visit(): () => void {
  return keep_scans({ visit: begin_visit(), end_visit, enter_code, enter_barcode, shortcut: on_counter_shortcut });
}

// `at`: when the tile was pressed, on the page's clock.
export function add_tile(p: Product, at?: number): void {
  if (paying()) return;
  let qty: number | null = 1;
  if (is_weighed_unit(p.unit)) {
    qty = weighed(p, undefined, "Terazi bağlı değil veya üzerinde yük yok.", scale_moment(at));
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

// A shortcut key pressed at the counter (the page's keyboard decides that it is one).
export function on_counter_shortcut(e: KeyboardEvent): void {
  const shortcuts = counter().shortcuts;
  if (!shortcuts) return;
  const action = shortcut_action(e, shortcuts);
  // During a payment only the focus key acts; the others would change the basket or pay again.
  if (paying() && action !== "focus_barcode") return;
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
