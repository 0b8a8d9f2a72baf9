import type { ComponentType } from "react";

// Not built yet: the layout shows the module's plain panel.
const OrganizationScreen: ComponentType | undefined = undefined;
export default OrganizationScreen;
