import { configure } from "@testing-library/react";

// Screen tests wait for dialogs and animations; on a loaded machine the default 1 s is too short.
configure({ asyncUtilTimeout: 10000 });
