import { useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { useStore } from "../hooks";
import { Icon } from "../Icon";
import { topmostDialog } from "../overlays";
import { AboveDialog } from "./AboveDialog";
import { scansWaiting } from "./scan-takers";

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

// Dialogs open and close as children of the body.
function watchDialogs(changed: () => void) {
  const watcher = new MutationObserver(changed);
  watcher.observe(document.body, { childList: true });
  return () => watcher.disconnect();
}

const watchNothing = () => () => {};
