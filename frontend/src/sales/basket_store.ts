import { create } from "zustand";
import { persist } from "zustand/middleware";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import type { Product, SaleItemRequest, SaleRequest } from "../common/records";
import { from_kurus, line_total_kurus, round_kurus, round_quantity, sum_kurus } from "./kurus";
import { as_copy, question_of, type BasketLine, type PaymentCopy, type PaymentMethod, type PaymentRun, type PaymentView } from "./payment_types";

// The names the counter's components take from the store.
export type { BasketLine, PaymentMethod } from "./payment_types";

export interface BasketState {
  basket: BasketLine[];
  total: number;
  discount: number;
  vatIncluded: boolean;
  taxRate: number;
  selectedCustomerId: string | null;
  isPaymentModalOpen: boolean;
  // The payment panel's method; lives for the page only, like the payment itself.
  panelMethod: PaymentMethod;
  payment: PaymentRun | null;
  setVatSettings: (vatIncluded: boolean, taxRate: number) => void;
  addToBasket: (product: Product, quantity?: number) => void;
  recalculateTotal: () => void;
  removeFromBasket: (id: string) => void;
  updateQuantity: (id: string, change: number) => void;
  clearBasket: () => void;
  setDiscount: (amount: number) => void;
  setSelectedCustomer: (id: string | null) => void;
  setPaymentModalOpen: (open: boolean) => void;
  setPanelMethod: (method: PaymentMethod) => void;
  // Starts the payment and answers its copy; null (and nothing starts) while another runs,
  // with an empty basket, or for a sale on account without its customer.
  beginPayment: (method: PaymentMethod, quickReceipt?: boolean) => PaymentCopy | null;
  // The native payment as just read. One this page did not start (or started before a reload)
  // is followed from here on: the basket shows its copy, frozen, as it did when the terminal
  // was asked.
  takeView: (view: PaymentView) => void;
  setPaymentBusy: (busy: boolean) => void;
  // The payment's sale is recorded: the basket empties as after a sale.
  settleBasket: () => void;
  endPayment: () => void;
  // Records the copy; on success the basket (frozen since the copy was taken) is emptied.
  checkout: (copy: PaymentCopy) => Promise<string>;
}

// A product's own rate, or the shop's default when the product carries none.
export function line_tax_rate(product: { tax_rate?: number | null }, fallback: number): number {
  const r = product.tax_rate;
  return typeof r === "number" && r !== 0 && Number.isFinite(r) ? r : fallback;
}

export function vat_rule_price(product: Product, vatIncluded: boolean, taxRate: number): number {
  if (vatIncluded) return product.sale_price;
  return product.sale_price * (1 + line_tax_rate(product, taxRate) / 100);
}

// The VAT contained in a line total that already includes it, to the kuruş.
export function contained_tax(total: number, rate: number): number {
  return round_kurus(total - total / (1 + rate / 100));
}

// A line's total: quantity × the VAT-rule price, to the kuruş, from the product's own price and
// rate rather than the VAT-rule price as a double.
function line_total(quantity: number, product: Product, vatIncluded: boolean, taxRate: number): number {
  return from_kurus(line_total_kurus(quantity, product.sale_price, vatIncluded ? null : line_tax_rate(product, taxRate)));
}

function sum_totals(lines: BasketLine[]): number {
  return sum_kurus(lines.map((l) => l.total));
}

// Σ line totals − discount, both already whole kuruş.
function basket_total(lines: BasketLine[], discount: number): number {
  return sum_kurus([sum_totals(lines), -discount]);
}

export function sale_items(lines: BasketLine[], taxRate: number): SaleItemRequest[] {
  return lines.map((l) => ({
    product_id: l.id,
    quantity: l.quantity,
    unit_price: l.sale_price,
    tax_amount: contained_tax(l.total, line_tax_rate(l, taxRate)),
    total_price: l.total,
  }));
}

export function sale_request(copy: PaymentCopy): SaleRequest {
  const user = copy.cashier;
  return {
    branch_id: user?.branch_id || "default_branch",
    user_id: user?.id || "default_user",
    customer_id: copy.method === "ACCOUNT" ? copy.customerId : null,
    items: sale_items(copy.lines, copy.taxRate),
    total_amount: copy.total,
    discount_amount: copy.discount,
    payment_method: copy.method,
  };
}

const empty = (): Pick<BasketState, "basket" | "total" | "discount" | "selectedCustomerId"> => ({ basket: [], total: 0, discount: 0, selectedCustomerId: null });

export const useBasketStore = create<BasketState>()(
  persist(
    (set, get) => {
      // While a payment runs the lines, quantities, discount, customer and panel method stay
      // as the copy has them.
      const frozen = () => get().payment !== null;
      return {
      basket: [],
      total: 0,
      discount: 0,
      vatIncluded: true,
      taxRate: 20,
      selectedCustomerId: null,
      isPaymentModalOpen: false,
      panelMethod: "CASH",
      payment: null,

      setVatSettings: (vatIncluded, taxRate) => {
        set({ vatIncluded, taxRate });
        get().recalculateTotal();
      },

      addToBasket: (product, quantity = 1) => {
        if (frozen()) return;
        const { basket, vatIncluded, taxRate, discount } = get();
        const price = vat_rule_price(product, vatIncluded, taxRate);
        let lines: BasketLine[];
        if (basket.some((l) => l.id === product.id)) {
          // The line keeps its unit price as first added; only its quantity and total change.
          lines = basket.map((l) => {
            if (l.id !== product.id) return l;
            const q = round_quantity(l.quantity + quantity);
            return { ...l, quantity: q, total: line_total(q, l, vatIncluded, taxRate) };
          });
        } else {
          const q = round_quantity(quantity);
          lines = [...basket, { ...product, quantity: q, finalUnitPrice: price, total: line_total(q, product, vatIncluded, taxRate) }];
        }
        set({ basket: lines, total: basket_total(lines, discount) });
      },

      recalculateTotal: () => {
        if (frozen()) return;
        const { basket, vatIncluded, taxRate, discount } = get();
        const lines = basket.map((l) => {
          const q = round_quantity(l.quantity);
          return { ...l, quantity: q, finalUnitPrice: vat_rule_price(l, vatIncluded, taxRate), total: line_total(q, l, vatIncluded, taxRate) };
        });
        set({ basket: lines, total: basket_total(lines, discount) });
      },

      removeFromBasket: (id) => {
        if (frozen()) return;
        const lines = get().basket.filter((l) => l.id !== id);
        set({ basket: lines, total: basket_total(lines, get().discount) });
      },

      updateQuantity: (id, change) => {
        if (frozen()) return;
        const { basket, vatIncluded, taxRate, discount } = get();
        const lines = basket.map((l) => {
          if (l.id !== id) return l;
          const q = Math.max(0.001, round_quantity(l.quantity + change));
          return { ...l, quantity: q, total: line_total(q, l, vatIncluded, taxRate) };
        });
        set({ basket: lines, total: basket_total(lines, discount) });
      },

      clearBasket: () => {
        if (!frozen()) set(empty());
      },

      setDiscount: (amount) => {
        if (frozen()) return;
        const discount = round_kurus(amount);
        set({ discount, total: basket_total(get().basket, discount) });
      },

      setSelectedCustomer: (id) => {
        if (!frozen()) set({ selectedCustomerId: id });
      },

      setPaymentModalOpen: (open) => set({ isPaymentModalOpen: open }),

      setPanelMethod: (method) => {
        if (!frozen()) set({ panelMethod: method });
      },

      beginPayment: (method, quickReceipt = true) => {
        const { payment, basket, total, discount, taxRate, selectedCustomerId } = get();
        if (payment !== null || basket.length === 0) return null;
        if (method === "ACCOUNT" && !selectedCustomerId) return null;
        const user = useSessionStore.getState().user;
        const copy: PaymentCopy = {
          method,
          lines: basket,
          total,
          discount,
          taxRate,
          customerId: method === "ACCOUNT" ? selectedCustomerId : null,
          cashier: user ? { id: user.id, branch_id: user.branch_id } : null,
        };
        set({ payment: { view: null, question: null, start: { method, quickReceipt }, busy: false } });
        return copy;
      },

      takeView: (view) => {
        const run = get().payment;
        const question = question_of(view);
        if (run && (run.view === null || run.view.id === view.id)) {
          set({ payment: { ...run, view, question } });
          return;
        }
        const payment: PaymentRun = { view, question, start: null, busy: false };
        const copy = as_copy(view.copy);
        if (!copy) {
          set({ payment });
          return;
        }
        set({
          basket: copy.lines,
          total: copy.total,
          discount: copy.discount,
          selectedCustomerId: copy.method === "ACCOUNT" ? copy.customerId : null,
          panelMethod: copy.method,
          payment,
        });
      },

      setPaymentBusy: (busy) => {
        const { payment } = get();
        if (payment && payment.busy !== busy) set({ payment: { ...payment, busy } });
      },

      settleBasket: () => set({ ...empty(), isPaymentModalOpen: false, panelMethod: "CASH" }),

      endPayment: () => set({ payment: null }),

      checkout: async (copy) => {
        if (copy.lines.length === 0) throw "Sepet boş.";
        const sale = sale_request(copy);
        const id = await invoke_command<string>("complete_sale", { sale });
        set({ ...empty(), isPaymentModalOpen: false, panelMethod: "CASH" });
        return id;
      },
      };
    },
    {
      name: "pos-storage",
      version: 0,
      partialize: (s) => ({
        basket: s.basket,
        total: s.total,
        discount: s.discount,
        vatIncluded: s.vatIncluded,
        taxRate: s.taxRate,
        selectedCustomerId: s.selectedCustomerId,
        isPaymentModalOpen: s.isPaymentModalOpen,
      }),
      // A basket kept with its customer was meant for a sale on account.
      merge: (stored, current) => {
        const s = (stored ?? {}) as Partial<BasketState>;
        return { ...current, ...s, panelMethod: s.selectedCustomerId ? "ACCOUNT" : "CASH" };
      },
    },
  ),
);

// Whether a payment is in progress: every control that would change the basket is off.
export function usePaymentRunning(): boolean {
  return useBasketStore((s) => s.payment !== null);
}
