import type { ComponentType } from "react";

// Not built yet: the layout shows the module's plain panel.
const SuppliersScreen: ComponentType | undefined = undefined;
export default SuppliersScreen;
