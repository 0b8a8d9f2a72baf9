import { create } from "zustand";
import { persist } from "zustand/middleware";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import type { Product, SaleItemRequest, SaleRequest } from "../common/records";

export interface BasketLine extends Product {
  quantity: number;
  finalUnitPrice: number;
  total: number;
}

// "ACCOUNT": nothing is taken now; the sale goes on the chosen customer's account.
export type PaymentMethod = "CASH" | "CREDIT_CARD" | "ACCOUNT";

export interface BasketState {
  basket: BasketLine[];
  total: number;
  discount: number;
  vatIncluded: boolean;
  taxRate: number;
  selectedCustomerId: string | null;
  isPaymentModalOpen: boolean;
  setVatSettings: (vatIncluded: boolean, taxRate: number) => void;
  addToBasket: (product: Product, quantity?: number) => void;
  recalculateTotal: () => void;
  removeFromBasket: (id: string) => void;
  updateQuantity: (id: string, change: number) => void;
  clearBasket: () => void;
  setDiscount: (amount: number) => void;
  setSelectedCustomer: (id: string | null) => void;
  setPaymentModalOpen: (open: boolean) => void;
  checkout: (method: PaymentMethod) => Promise<string>;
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

// The VAT contained in a line total that already includes it.
export function contained_tax(total: number, rate: number): number {
  return total - total / (1 + rate / 100);
}

function sum_totals(lines: BasketLine[]): number {
  return lines.reduce((s, l) => s + l.total, 0);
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

export const useBasketStore = create<BasketState>()(
  persist(
    (set, get) => ({
      basket: [],
      total: 0,
      discount: 0,
      vatIncluded: true,
      taxRate: 20,
      selectedCustomerId: null,
      isPaymentModalOpen: false,

      setVatSettings: (vatIncluded, taxRate) => {
        set({ vatIncluded, taxRate });
        get().recalculateTotal();
      },

      addToBasket: (product, quantity = 1) => {
        const { basket, vatIncluded, taxRate, discount } = get();
        const price = vat_rule_price(product, vatIncluded, taxRate);
        let lines: BasketLine[];
        if (basket.some((l) => l.id === product.id)) {
          // The line keeps its unit price as first added; only its quantity and total change.
          lines = basket.map((l) => {
            if (l.id !== product.id) return l;
            const q = l.quantity + quantity;
            return { ...l, quantity: q, total: q * vat_rule_price(l, vatIncluded, taxRate) };
          });
        } else {
          lines = [...basket, { ...product, quantity, finalUnitPrice: price, total: quantity * price }];
        }
        set({ basket: lines, total: sum_totals(lines) - discount });
      },

      recalculateTotal: () => {
        const { basket, vatIncluded, taxRate, discount } = get();
        const lines = basket.map((l) => {
          const price = vat_rule_price(l, vatIncluded, taxRate);
          return { ...l, finalUnitPrice: price, total: l.quantity * price };
        });
        set({ basket: lines, total: sum_totals(lines) - discount });
      },

      removeFromBasket: (id) => {
        const lines = get().basket.filter((l) => l.id !== id);
        set({ basket: lines, total: sum_totals(lines) - get().discount });
      },

      updateQuantity: (id, change) => {
        const { basket, vatIncluded, taxRate, discount } = get();
        const lines = basket.map((l) => {
          if (l.id !== id) return l;
          const q = Math.max(0.001, l.quantity + change);
          return { ...l, quantity: q, total: q * vat_rule_price(l, vatIncluded, taxRate) };
        });
        set({ basket: lines, total: sum_totals(lines) - discount });
      },

      clearBasket: () => set({ basket: [], total: 0, discount: 0, selectedCustomerId: null }),

      setDiscount: (amount) => set({ discount: amount, total: sum_totals(get().basket) - amount }),

      setSelectedCustomer: (id) => set({ selectedCustomerId: id }),

      setPaymentModalOpen: (open) => set({ isPaymentModalOpen: open }),

      checkout: async (method) => {
        const { basket, total, discount, taxRate, selectedCustomerId } = get();
        const user = useSessionStore.getState().user;
        const sale: SaleRequest = {
          branch_id: user?.branch_id || "default_branch",
          user_id: user?.id || "default_user",
          customer_id: selectedCustomerId,
          items: sale_items(basket, taxRate),
          total_amount: total,
          discount_amount: discount,
          payment_method: method,
        };
        const id = await invoke_command<string>("complete_sale", { sale });
        get().clearBasket();
        set({ isPaymentModalOpen: false });
        return id;
      },
    }),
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
    },
  ),
);
