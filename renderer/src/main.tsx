import "./ui";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppShell } from "./app/AppShell";
import { DebugFooterToggle, DebugLogPanel } from "./app/debug/DebugLogPanel";
import { installHiddenShortcuts } from "./app/hidden-shortcuts";
import { SoftwareUpdateDialog } from "./app/updates/SoftwareUpdateDialog";
import { installDebugInstrumentation } from "./bridge/instrumentation";
import { answerWithoutShell } from "./bridge/native";
import { applyReadableTextColor } from "./ui";

installHiddenShortcuts();
installDebugInstrumentation();
applyReadableTextColor();
answerWithoutShell(async (command, args) =>
  (await import("./preview/commands")).answerCommand(command, args),
);

const root = createRoot(document.getElementById("root") as HTMLElement);
if (new URLSearchParams(location.search).get("pos") === "v2") {
  import("./preview/design/V2DesignPreview").then(({ V2DesignPreview }) => root.render(<V2DesignPreview />));
} else {
  root.render(
    <StrictMode>
      <AppShell />
      <SoftwareUpdateDialog />
      <DebugLogPanel />
      <DebugFooterToggle />
    </StrictMode>,
  );
}
