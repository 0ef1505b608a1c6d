import "./ui";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installDebugInstrumentation } from "./bridge/instrumentation";
import { applyReadableTextColor, Brand } from "./ui";

installDebugInstrumentation();
applyReadableTextColor();
createRoot(document.getElementById("root") as HTMLElement).render(
  <StrictMode>
    <Brand />
  </StrictMode>,
);
