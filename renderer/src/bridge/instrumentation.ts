import { debugRecord, isDebugEnabled, subscribeDebugMode } from "./debug-log";
import { hasNativeShell, invokeNative } from "./native";
import { createQueue, ignore } from "./values";

const CONTROLS =
  'button, a, input, select, textarea, [role="option"], [role="button"], [role="combobox"], [role="row"]';
const SHORTCUTS = ["Enter", "Escape", "F2", "F5", "F12"];
const DRAIN_INTERVAL_MS = 500;

/** While debug mode is on, records what the operator does and what the native side logs. */
export function installDebugInstrumentation() {
  onElementEvent("click", recordClick);
  onElementEvent("submit", (form) => debugRecord("ui.submit", { id: form.id }));
  onElementEvent("change", recordChange);
  document.addEventListener("keydown", recordShortcut, true);
  window.addEventListener("unhandledrejection", (event) => debugRecord("app.unhandled", event.reason), true);
  window.addEventListener("error", (event) => debugRecord("app.error", event.error ?? event.message), true);
  if (hasNativeShell()) followNativeLog();
}

function onElementEvent(name: string, record: (element: Element) => void) {
  const listener = ({ target }: Event) => {
    if (target instanceof Element && isDebugEnabled()) record(target);
  };
  document.addEventListener(name, listener, true);
}

function describe(element: Element) {
  return {
    tag: element.tagName.toLowerCase(),
    id: element.id || undefined,
    inputType: element.getAttribute("type") ?? undefined,
  };
}

function recordClick(target: Element) {
  if (target.closest(".debug-panel")) return;
  const control = target.closest(CONTROLS) ?? target;
  const { tag, id, inputType } = describe(control);
  debugRecord("ui.click", {
    tag,
    role: control.getAttribute("role"),
    id,
    label: control.getAttribute("data-debug-action") ?? id ?? `[${tag} action]`,
    control: (control.getAttribute("class") ?? "").slice(0, 120),
    inputType,
  });
}

function recordChange(element: Element) {
  const checkable = element instanceof HTMLInputElement && ["checkbox", "radio"].includes(element.type);
  debugRecord("ui.change", { ...describe(element), checked: checkable ? element.checked : undefined });
}

function recordShortcut({ key }: KeyboardEvent) {
  if (SHORTCUTS.includes(key)) debugRecord("ui.shortcut", { shortcut: key });
}

function followNativeLog() {
  const inOrder = createQueue();
  subscribeDebugMode((enabled) => {
    inOrder(() => invokeNative("pos_debug_configure", { enabled })).catch(() =>
      debugRecord("debug.bridge", "Native tracing is unavailable in this installed version."),
    );
  });

  let draining = false;
  setInterval(async () => {
    if (draining || !isDebugEnabled()) return;
    draining = true;
    const drain = () => invokeNative<{ event: string; detail: unknown }[]>("pos_debug_drain");
    const entries = await inOrder(drain).catch(ignore);
    for (const entry of entries ?? []) debugRecord(entry.event, entry.detail);
    draining = false;
  }, DRAIN_INTERVAL_MS);
}
