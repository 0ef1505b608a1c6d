import { useEffect } from "react";
import { createPortal } from "react-dom";
import { StatusBanner } from "../feedback";
import { useStore } from "../hooks";
import { Icon } from "../Icon";
import { scanRefusal } from "./scan-takers";

const IN_DIALOG_SHOWN_MS = 6000;
const ON_SCREEN_SHOWN_MS = 4000;

const dismiss = () => scanRefusal.set(null);

/** Goes when the dialog that refused the scan closes. */
function useDismissedWith(dialog: Element | null | undefined) {
  useEffect(() => {
    if (!dialog) return;
    const watcher = new MutationObserver(() => dialog.isConnected || dismiss());
    watcher.observe(document.body, { childList: true, subtree: true });
    return () => watcher.disconnect();
  }, [dialog]);
}

/** Says that the last scan went nowhere, so that it is scanned again where it can be taken. */
export function ScanRefusedNote() {
  const refusal = useStore(scanRefusal);
  useDismissedWith(refusal?.dialog);
  useEffect(() => {
    if (!refusal) return;
    const timer = setTimeout(dismiss, refusal.dialog ? IN_DIALOG_SHOWN_MS : ON_SCREEN_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [refusal]);
  if (!refusal) return null;
  return createPortal(
    refusal.dialog ? (
      <div className="scan-refused">
        <StatusBanner
          variant="danger"
          message="Scan not added. Close this dialog to scan."
          onDismiss={dismiss}
        />
      </div>
    ) : (
      <div className="scan-refused-here" role="status">
        <Icon name="barcode" />
        Scan not added here.
      </div>
    ),
    document.body,
  );
}
