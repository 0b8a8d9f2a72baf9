import CalendarScreen from "./calendar/CalendarScreen";
import CampaignsScreen from "./campaigns/CampaignsScreen";
import CrmScreen from "./customers/CrmScreen";
import FinanceScreen from "./finance/FinanceScreen";
import MarketplaceScreen from "./marketplace/MarketplaceScreen";
import OrganizationScreen from "./organization/OrganizationScreen";
import PersonnelScreen from "./personnel/PersonnelScreen";
import ServiceScreen from "./service/ServiceScreen";
import SuppliersScreen from "./suppliers/SuppliersScreen";
import { useBasketStore } from "./sales/basket_store";
import { payment_start_module } from "./sales/payment";
import PaymentQuestion from "./sales/PaymentQuestion";
import PosScreen from "./sales/PosScreen";
import StockScreen from "./stock/StockScreen";
import DashboardScreen from "./reports/DashboardScreen";
import InsightsScreen from "./reports/InsightsScreen";
import ReportsScreen from "./reports/ReportsScreen";
import SettingsScreen from "./settings/SettingsScreen";
import { register_module_screens, register_page_overlay, register_start_module, register_vat_settings_handler } from "./shell/module_registry";

// One entry per built module screen, e.g.
//   import StockScreen from "./stock/StockScreen";
//   register_module_screens({ stock: StockScreen });
register_module_screens({ dashboard: DashboardScreen, reports: ReportsScreen, ai: InsightsScreen });
// Modules left out here show a plain panel with their name.
register_module_screens({ crm: CrmScreen });
register_module_screens({ suppliers: SuppliersScreen });
register_module_screens({ finance: FinanceScreen });
register_module_screens({ campaigns: CampaignsScreen });
register_module_screens({ personnel: PersonnelScreen });
register_module_screens({ organization: OrganizationScreen });
register_module_screens({ calendar: CalendarScreen });
register_module_screens({ service: ServiceScreen });
register_module_screens({ marketplace: MarketplaceScreen });
register_module_screens({ pos: PosScreen });
register_module_screens({ stock: StockScreen });
register_module_screens({ settings: SettingsScreen });

register_vat_settings_handler((vatIncluded, taxRate) => useBasketStore.getState().setVatSettings(vatIncluded, taxRate));

register_page_overlay(PaymentQuestion);
register_start_module(payment_start_module);
