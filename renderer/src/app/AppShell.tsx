import "./app.css";
import { useEffect, useState } from "react";
import { friendlyErrorText } from "../bridge/errors";
import { onWindowEvents } from "../bridge/events";
import { ignore } from "../bridge/values";
import { activeScreen } from "../state/navigation";
import { flushRuntimeState, restoreRuntimeState, runtime } from "../state/runtime";
import { recoveryMessage } from "../state/session";
import { requestManualRefresh } from "../state/sync-scheduler";
import type { ScreenId } from "../state/types";
import {
  BrandMark,
  Button,
  Dialog,
  ScanRefusedNote,
  ScansWaitingNote,
  useScannerGuard,
  useStore,
  useUndoWithinTheFocusedField,
  useWindowKeys,
  Wordmark,
} from "../ui";
import { LoginScreen } from "./login/LoginScreen";
import { Workspace } from "./Workspace";

const RESTORE_FAILED =
  "Saved counter state could not be loaded. Restart POS to try again. Your saved records have not been cleared.";

/** Restores the saved counter, then shows the sign-in screen or the signed-in operator's screens. */
export function AppShell() {
  const [ready, setReady] = useState(false);
  const recovery = useStore(recoveryMessage);
  const screen = useStore(runtime, "activeScreen");
  useScannerGuard();
  useUndoWithinTheFocusedField();

  useEffect(() => {
    restoreRuntimeState().then(
      () => setReady(true),
      () => recoveryMessage.set(RESTORE_FAILED),
    );
    return onWindowEvents(["beforeunload"], () => flushRuntimeState().catch(ignore));
  }, []);
  useWindowKeys(refreshOnF5, true);

  return (
    <>
      <CurrentPage ready={ready} recovery={recovery} screen={screen} />
      <ScanRefusedNote />
      <ScansWaitingNote />
    </>
  );
}

function CurrentPage({ ready, recovery, screen }: { ready: boolean; recovery: string; screen: ScreenId }) {
  if (recovery) return <RecoveryDialog message={recovery} />;
  if (!ready) return <StartupSplash message="Restoring saved counter state..." />;
  return screen === "login" ? <LoginScreen /> : <Workspace screen={screen} />;
}

// F5 must never reload the page. The sales history has a refresh of its own.
function refreshOnF5(event: KeyboardEvent) {
  if (event.key !== "F5") return;
  event.preventDefault();
  if (!event.repeat && !["login", "sales-history"].includes(activeScreen())) requestManualRefresh();
}

function StartupSplash({
  message = "Starting your POS...",
  version,
}: {
  message?: string;
  version?: string;
}) {
  return (
    <div className="startup-splash" aria-busy="true">
      <BrandMark size={84} />
      <Wordmark />
      <p>Desktop Point of Sale</p>
      <p className="row" role="status">
        <span className="spinner" />
        {message}
      </p>
      {version && <p>Version {version}</p>}
    </div>
  );
}

function RecoveryDialog({ message }: { message: string }) {
  return (
    <Dialog
      alert
      title="Counter recovery"
      icon="bi-exclamation-triangle"
      size="small"
      footer={
        <Button variant="primary" icon="refresh" onClick={() => location.reload()}>
          Retry
        </Button>
      }
    >
      <p>{friendlyErrorText(message, "")}</p>
    </Dialog>
  );
}
