import type { ComponentType } from "react";

// Not built yet: the layout shows the module's plain panel.
const CampaignsScreen: ComponentType | undefined = undefined;
export default CampaignsScreen;
