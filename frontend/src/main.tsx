import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import "./module_screens";
import AppRoot from "./shell/AppRoot";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
