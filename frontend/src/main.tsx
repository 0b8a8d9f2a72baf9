// The page's keyboard first: its listeners come before every other key listener.
import "./shell/keyboard";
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
