import { useEffect } from "react";
import { createPortal } from "react-dom";
import { StatusBanner, useStore } from "../ui";
import { counter } from "./state";

const SHOWN_MS = 6000;

/** Above every dialog: the scan that a dialog could not take, so that the cashier scans it again. */
export function ScanRefusedNote() {
  const refused = useStore(counter, "scanRefused");
  useEffect(() => {
    if (!refused) return;
    const timer = setTimeout(() => counter.update({ scanRefused: 0 }), SHOWN_MS);
    return () => clearTimeout(timer);
  }, [refused]);
  if (!refused) return null;
  return createPortal(
    <div className="scan-refused">
      <StatusBanner
        variant="danger"
        message="Scan not added. Close this dialog to scan."
        onDismiss={() => counter.update({ scanRefused: 0 })}
      />
    </div>,
    document.body,
  );
}
