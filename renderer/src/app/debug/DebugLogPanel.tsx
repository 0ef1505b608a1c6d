import "./debug.css";
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import {
  DEBUG_RECORD_LIMIT,
  isDebugEnabled,
  subscribeDebugMode,
  subscribeDebugRecords,
  toggleDebug,
} from "../../bridge/debug-log";
import { isOwner } from "../../bridge/permissions";
import { readAuthSession } from "../../commands/account";
import { signedInUser } from "../../state/navigation";
import { classes, useLoaded, useStore } from "../../ui";
import { useRevealedBy } from "../hidden-shortcuts";
import { ArchiveConflictsDialog } from "./ArchiveConflictsDialog";
import { type ArchiveRequest, findArchivable, retryConflicts } from "./conflict-tools";
import { LostCountersDialog } from "./LostCountersDialog";
import { usePanelPosition } from "./panel-position";

const COPY_LABELS = { idle: "Copy", copying: "Copying...", copied: "Copied", failed: "Retry Copy" };
const COPY_OUTCOME_SHOWN_MS = 3000;

function useDebugMode(): boolean {
  return useSyncExternalStore(subscribeDebugMode, isDebugEnabled);
}

export function DebugFooterToggle() {
  const enabled = useDebugMode();
  if (!useRevealedBy("debug")) return null;
  return (
    <button type="button" className={classes("debug-toggle", enabled && "active")} onClick={toggleDebug}>
      Debug {enabled ? "On" : "Off"}
    </button>
  );
}

export function DebugLogPanel() {
  return useDebugMode() ? <Panel /> : null;
}

function Panel() {
  const [texts, setTexts] = useState<string[]>([]);
  const [collapsed, setCollapsed] = useState(false);
  const [archiving, setArchiving] = useState<ArchiveRequest>();
  const [settling, setSettling] = useState(false);
  const { position, dragHandlers, reset } = usePanelPosition();
  const owner = isOwner(useLoaded(readAuthSession, useStore(signedInUser)?.id).value);

  const add = useCallback((text: string) => {
    setTexts((earlier) => [text, ...earlier].slice(0, DEBUG_RECORD_LIMIT));
    setCollapsed(false);
  }, []);
  useEffect(() => {
    setTexts([]);
    // Later, since a render in the middle of the click being logged would undo a tick in the dialog.
    return subscribeDebugRecords((text) => setTimeout(add, 0, text));
  }, [add]);

  async function archive(restore: boolean) {
    const found = await findArchivable(restore);
    if (typeof found === "string") add(found);
    else setArchiving(found);
  }

  const action = (label: string, run: () => void) => (
    <button type="button" onClick={run}>
      {label}
    </button>
  );

  return (
    <aside className="debug-panel" style={position} aria-label="POS Debug Logs">
      <header {...dragHandlers}>
        <strong className="push">POS Debug Logs</strong>
        <CopyButton text={texts.join("\n\n")} />
        {action("Retry Conflicts", () => retryConflicts().then(add))}
        {owner && action("Hard Clear / Archive", () => archive(false))}
        {owner && action("Restore Archived", () => archive(true))}
        {owner && action("Lost Counters", () => setSettling(true))}
        {action("Reset", reset)}
        {action("Clear", () => setTexts([]))}
        {action(collapsed ? "Show" : "Min", () => setCollapsed(!collapsed))}
      </header>
      {!collapsed && <pre>{texts.join("\n\n") || "Waiting for actions..."}</pre>}
      {archiving && (
        <ArchiveConflictsDialog request={archiving} onDone={add} onClose={() => setArchiving(undefined)} />
      )}
      {settling && <LostCountersDialog onDone={add} onClose={() => setSettling(false)} />}
    </aside>
  );
}

function CopyButton({ text }: { text: string }) {
  const [state, setState] = useState<keyof typeof COPY_LABELS>("idle");

  async function copy() {
    if (!text || state === "copying") return;
    setState("copying");
    try {
      await navigator.clipboard.writeText(text);
      setState("copied");
    } catch {
      setState("failed");
    }
    setTimeout(() => setState("idle"), COPY_OUTCOME_SHOWN_MS);
  }

  return (
    <button type="button" title="Copy all current logs" onClick={copy}>
      {COPY_LABELS[state]}
    </button>
  );
}
