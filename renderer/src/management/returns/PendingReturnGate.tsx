import { useState } from "react";
import type { JsonObject } from "../../bridge/values";
import { Button, Card, EmptyState, LoadingState, StatusBanner, usePageEvent } from "../../ui";
import { useAction, useRemote } from "../hooks";
import { readPendingRequest, runOperation } from "../requests";
import { VendorReturnsScreen } from "./VendorReturnsScreen";

/** A return whose outcome is unknown must be settled before another can be made. */
export function PendingReturnGate() {
  const check = useRemote(async () => ({ pending: await readPendingRequest("return") }));
  const [settled, setSettled] = useState(0);
  const { busy, error, run } = useAction();
  usePageEvent("brimvale:purchase-return-pending", check.reload);

  async function retry() {
    // Once the record is gone, the first post has finished; sending again would be a second return.
    const pending: JsonObject | undefined = await readPendingRequest("return");
    try {
      if (pending) await runOperation("return", pending);
      if (pending) await runOperation("ack_return", { idempotencyKey: pending.idempotencyKey });
      setSettled(settled + 1);
    } finally {
      check.reload();
    }
  }

  if (check.error)
    return (
      <StatusBanner variant="danger" message="Unable to verify pending returns. Please reopen this screen." />
    );
  if (!check.value) return <LoadingState title="Verifying return recovery..." />;
  const { pending } = check.value;
  return (
    <>
      <StatusBanner variant="danger" message={error} />
      {pending && (
        <Card>
          <EmptyState icon="bi-hourglass-split" title="Vendor return awaiting confirmation">
            <div className="stack centered">
              <p>
                The original saved request is preserved. Retry verifies the same return without deducting
                stock twice.
              </p>
              <Button variant="primary" disabled={busy} onClick={() => run(retry)}>
                {busy ? "Verifying..." : "Retry original return"}
              </Button>
            </div>
          </EmptyState>
        </Card>
      )}
      {/* It stays mounted, so that a return that is refused keeps its lines and its error. */}
      <div className="management-module" hidden={Boolean(pending)}>
        <VendorReturnsScreen key={settled} />
      </div>
    </>
  );
}
