// Records as the native commands answer them.

export interface Product {
  id: string;
  branch_id?: string | null;
  barcode?: string | null;
  name: string;
  category_id?: string | null;
  unit: string;
  purchase_price: number;
  sale_price: number;
  tax_rate: number;
  stock_quantity: number;
  min_stock_level: number;
  is_favorite: boolean;
  is_active: boolean;
  synced: boolean;
  updated_at: string;
  tare_weight?: number;
}

export interface ProductCategory {
  id: string;
  name: string;
  icon?: string | null;
  color?: string | null;
}

export interface SaleItemRequest {
  product_id: string;
  quantity: number;
  unit_price: number;
  tax_amount: number;
  total_price: number;
}

export interface SaleRequest {
  branch_id: string;
  user_id: string;
  customer_id: string | null;
  items: SaleItemRequest[];
  total_amount: number;
  discount_amount: number;
  payment_method: string;
}

export interface Sale {
  id: string;
  branch_id: string;
  user_id: string;
  total_amount: number;
  discount_amount: number;
  payment_method: string;
  customer_id?: string | null;
  created_at: string;
  synced: boolean;
}

export interface SaleItem {
  id: string;
  sale_id: string;
  product_id: string;
  product_name: string;
  quantity: number;
  unit_price: number;
  tax_amount: number;
  total_price: number;
}

export interface Customer {
  id: string;
  branch_id: string;
  kind: string;
  name: string;
  tax_id?: string | null;
  phone?: string | null;
  email?: string | null;
  balance: number;
  risk_limit: number;
}

export interface ScaleReading {
  value: number;
  unit: string;
  is_stable: boolean;
  // When the native side read it: the wall clock's milliseconds since the epoch.
  read_at_ms?: number;
}
