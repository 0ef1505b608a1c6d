import { useState } from "react";
import { Button, StatusBanner, useStore } from "../ui";
import { retryStockCheck } from "./shop-stock";
import { counter, dismissNotice } from "./state";

/** The strip above the cart. Successes show as the cart's badge instead. */
export function StatusStrip() {
  const { tone, message } = useStore(counter, "notice");
  const stockError = useStore(counter, "stockError");
  if (tone === "success") return null;
  return (
    <StatusBanner
      message={message}
      variant={tone === "danger" ? "danger" : "pending"}
      onDismiss={dismissNotice}
    >
      {stockError && (
        <Button size="small" icon="refresh" onClick={retryStockCheck}>
          Retry stock check
        </Button>
      )}
    </StatusBanner>
  );
}

/** Inside a dialog that hides the strip: what has happened since the dialog opened. */
export function DialogNotice() {
  const notice = useStore(counter, "notice");
  const [earlier] = useState(notice);
  return notice === earlier ? null : <StatusStrip />;
}
