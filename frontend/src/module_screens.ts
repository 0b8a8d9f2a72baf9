import { useBasketStore } from "./sales/basket_store";
import PosScreen from "./sales/PosScreen";
import StockScreen from "./stock/StockScreen";
import DashboardScreen from "./reports/DashboardScreen";
import InsightsScreen from "./reports/InsightsScreen";
import ReportsScreen from "./reports/ReportsScreen";
import SettingsScreen from "./settings/SettingsScreen";
import { register_module_screens, register_vat_settings_handler } from "./shell/module_registry";

// One entry per built module screen, e.g.
//   import StockScreen from "./stock/StockScreen";
//   register_module_screens({ stock: StockScreen });
register_module_screens({ dashboard: DashboardScreen, reports: ReportsScreen, ai: InsightsScreen });
// Modules left out here show a plain panel with their name.
register_module_screens({});
register_module_screens({ pos: PosScreen });
register_module_screens({ stock: StockScreen });
register_module_screens({ settings: SettingsScreen });

register_vat_settings_handler((vatIncluded, taxRate) => useBasketStore.getState().setVatSettings(vatIncluded, taxRate));
