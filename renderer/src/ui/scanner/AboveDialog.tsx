import { type ReactNode, useLayoutEffect, useState } from "react";
import { createPortal } from "react-dom";

/** Shows its children just above the dialog, following it as it moves or grows. */
export function AboveDialog({ dialog, children }: { dialog: Element; children: ReactNode }) {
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
