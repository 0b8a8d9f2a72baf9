import type { ComponentType } from "react";
import { module_screens } from "./module_registry";
import { NAVIGATION } from "./navigation";

// A module whose screen is not built yet.
function ModulePanel({ label }: { label: string }) {
  return (
    <section className="glass p-8" data-testid="module-panel">
      <h2 className="text-xl font-bold">{label}</h2>
    </section>
  );
}

// The active module's screen; an id outside the navigation list shows the dashboard. The key
// makes every change of module mount its screen afresh.
export default function ModuleContent({
  activeTab,
  setActiveTab,
}: {
  activeTab: string;
  setActiveTab: (id: string) => void;
}) {
  const screens = module_screens();
  const entry = NAVIGATION.find((e) => e.id === activeTab) ?? NAVIGATION[0];
  const id = entry.id;
  if (id === "pos" && screens.pos) {
    const Pos = screens.pos;
    return <Pos key={id} setActiveTab={setActiveTab} />;
  }
  if (id === "settings" && screens.settings) {
    const Settings = screens.settings;
    const sub = window.settingsSubTab;
    return <Settings key={id} initialActiveTab={typeof sub === "string" && sub !== "" ? sub : "company"} />;
  }
  // pos and settings are past this point only while they have no screen.
  const Screen = (screens as Record<string, ComponentType | undefined>)[id];
  if (Screen) return <Screen key={id} />;
  return <ModulePanel key={id} label={entry.label} />;
}
