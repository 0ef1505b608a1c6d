import { useState } from "react";
import { Badge, Button, Card, LoadingState, ScreenHeader, StatusBanner } from "../../ui";
import { RetryBanner, useConfirm } from "../common/controls";
import { WorkspaceLink } from "../navigation";
import type { Product } from "../types";
import { PostedPurchaseView } from "./PostedPurchaseView";
import { ProductSearch } from "./ProductSearch";
import { InvoiceFields, PaymentFields } from "./purchase-fields";
import { ReceivingGrid } from "./ReceivingGrid";
import { linesForProduct, packagesOf } from "./receiving";
import { readSavedDraft, saveDraft } from "./saved-receiving";
import { useReceiving } from "./use-receiving";

export function PurchaseReceivingScreen() {
  const receiving = useReceiving();
  const { screen, draft, change, posted, busy, error, status, say, run } = receiving;
  const [selectedId, select] = useState<string>();
  const { ask, question } = useConfirm();

  if (!screen.value) {
    return screen.loading ? (
      <LoadingState title="Loading purchases..." />
    ) : (
      <>
        <StatusBanner message={status} />
        <RetryBanner error="We couldn't load purchase receiving." onRetry={screen.reload} />
      </>
    );
  }
  const { mode, vendors, pending, hasDraft, notice } = screen.value;
  if (posted) return <PostedPurchaseView {...{ posted, mode, status, say }} onChange={receiving.setPosted} />;

  async function addProduct(product: Product) {
    const added = linesForProduct(product, draft.vendorId, mode.batchTracked);
    const [paid, bonus] = added;
    if (
      bonus &&
      !(await ask(`Confirm actual delivery of ${packagesOf(paid)} paid + ${packagesOf(bonus)} bonus packs?`))
    )
      return;
    change({ lines: [...draft.lines, ...added] });
    select(paid.lineId);
  }

  function keepDraft() {
    saveDraft(draft);
    receiving.changeScreen({ hasDraft: true });
    say("Draft saved in this browser session. Stock has not changed.");
  }

  async function restoreDraft() {
    if (draft.lines.length > 0 && !(await ask("Replace current entries with the saved draft?"))) return;
    change(readSavedDraft());
    say("Draft restored. Review stock units and rates before posting.");
  }

  const isLocked = receiving.posting || screen.loading || Boolean(pending);
  return (
    <>
      <ScreenHeader
        title={
          <>
            New Purchase <Badge tone="warning">Draft</Badge>
          </>
        }
      >
        {hasDraft && (
          <Button disabled={isLocked} onClick={() => run(restoreDraft)}>
            Restore Draft
          </Button>
        )}
        <WorkspaceLink href="/purchases/history" icon="bi-clock-history">
          Receiving History
        </WorkspaceLink>
        <WorkspaceLink href="/purchases/returns" icon="refund">
          Vendor Returns
        </WorkspaceLink>
      </ScreenHeader>
      <StatusBanner message={status} onDismiss={() => say("")} />
      <StatusBanner variant="danger" message={error} />
      {pending && !screen.loading && (
        <StatusBanner variant="pending" message={notice}>
          <Button size="small" disabled={busy} onClick={() => receiving.retry(pending)}>
            Try Again
          </Button>
        </StatusBanner>
      )}
      <fieldset className="management-module purchase-entry" disabled={isLocked}>
        <InvoiceFields {...{ receiving, vendors }} />
        <ProductSearch merchantType={mode.merchantType} onAdd={(product) => run(() => addProduct(product))} />
        <Card flush className="receiving-lines">
          <ReceivingGrid
            lines={draft.lines}
            {...{ mode, selectedId }}
            onChange={(lines) => change({ lines })}
          />
        </Card>
        <PaymentFields receiving={receiving} />
        <div className="row purchase-actions">
          <span className="muted push">{`${draft.lines.length} items`}</span>
          <WorkspaceLink href="/inventory/">Cancel</WorkspaceLink>
          <Button onClick={() => run(keepDraft)}>Save Draft</Button>
          <Button
            variant="success"
            icon="check"
            disabled={!draft.vendorId || draft.lines.length === 0}
            onClick={() => receiving.post(mode)}
          >
            {receiving.posting ? "Posting..." : "Post Purchase"}
          </Button>
        </div>
      </fieldset>
      {question}
    </>
  );
}
