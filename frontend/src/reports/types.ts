export interface DashboardStats {
  today_revenue: number;
  today_sales_count: number;
  marketplace_revenue: number;
  total_receivables: number;
  pending_services_count: number;
  low_stock_count: number;
}

export interface DailySummary {
  total_revenue: number;
  transaction_count: number;
  average_ticket: number;
}

export interface TopProduct {
  name: string;
  quantity: number;
  revenue: number;
}

export interface Branch {
  id: string;
  company_id: string;
  name: string;
  address?: string | null;
  phone?: string | null;
}

export interface UserRecord {
  id: string;
  full_name: string;
}
