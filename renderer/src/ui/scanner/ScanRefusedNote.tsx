import { type ReactNode, useEffect, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { StatusBanner } from "../feedback";
import { useStore } from "../hooks";
import { Icon } from "../Icon";
import { scanRefusal, scansWaiting } from "./scan-takers";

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

/**
 * Says that scans wait their turn behind one that needs the cashier: none of them is lost. It goes
 * where the cashier looks and covers nothing: in the header of the dialog that has the keyboard, above
 * a small dialog whose header has no room for it, or above the shortcut bar.
 */
export function ScansWaitingNote() {
  const waiting = useStore(scansWaiting);
  const dialog = useSyncExternalStore(waiting > 0 ? watchDialogs : watchNothing, topmostDialog);
  if (waiting === 0) return null;
  const note = (
    <div className="scans-waiting" role="status">
      <Icon name="barcode" />
      {waiting === 1 ? "1 more scan waits its turn." : `${waiting} more scans wait their turn.`}
    </div>
  );
  const header = dialog?.querySelector(":scope > .dialog-header");
  if (!dialog || !header) return createPortal(note, document.body);
  if (dialog.classList.contains("dialog-small")) return <AboveDialog dialog={dialog}>{note}</AboveDialog>;
  return createPortal(note, header);
}

function AboveDialog({ dialog, children }: { dialog: Element; children: ReactNode }) {
  const [top, setTop] = useState(() => dialog.getBoundingClientRect().top);
  useLayoutEffect(() => {
    const measure = () => setTop(dialog.getBoundingClientRect().top);
    const watcher = new ResizeObserver(measure);
    watcher.observe(dialog);
    measure();
    return () => watcher.disconnect();
  }, [dialog]);
  return createPortal(
    <div className="scans-waiting-above" style={{ top }}>
      {children}
    </div>,
    dialog.parentElement ?? document.body,
  );
}

function topmostDialog() {
  const dialogs = document.querySelectorAll('[role="dialog"], [role="alertdialog"]');
  return dialogs[dialogs.length - 1] ?? null;
}

// Dialogs open and close as children of the body.
function watchDialogs(changed: () => void) {
  const watcher = new MutationObserver(changed);
  watcher.observe(document.body, { childList: true });
  return () => watcher.disconnect();
}

const watchNothing = () => () => {};
