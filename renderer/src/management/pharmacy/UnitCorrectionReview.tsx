import { useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { Checkbox, Dialog, Figure, Figures, LoadingState, Note, StatusBanner } from "../../ui";
import { DialogActions } from "../common/controls";
import { useAction, useRemote } from "../hooks";
import { productPath } from "../product";
import { cloud } from "../requests";
import type { CloudMoney, Product } from "../types";
import type { UnitCorrection } from "./correction";

interface Preview {
  before: { quantity: number; stockUnit: string; regularPrice: CloudMoney };
  after: { quantity: number; stockUnitConfig: { baseUnit: string }; regularPrice: CloudMoney };
  looseMigration?: { batchCount: number };
  blockers?: string[];
  reviewToken: string;
}

interface ReviewProps {
  productId: string;
  correction: UnitCorrection;
  onBack(): void;
  onConfirmed(product: Product): unknown;
}

export function UnitCorrectionReview({ productId, correction, onBack, onConfirmed }: ReviewProps) {
  const path = `${productPath(productId)}/stock-units/correction`;
  const { value: preview, ...load } = useRemote(() => cloud.post<Preview>(`${path}-preview`, correction));
  const [verified, setVerified] = useState(false);
  const { busy, error, run } = useAction();
  const blockers = preview?.blockers ?? [];

  async function confirm() {
    const body = { ...correction, reviewToken: preview?.reviewToken, countersSynced: true };
    const { product } = await cloud.post<{ product: Product }>(`${path}-confirm`, body);
    try {
      await onConfirmed(product);
    } catch (failure) {
      setVerified(false);
      throw new Error(
        `${friendlyErrorText(failure)} Correction is saved. Close and reopen this product before saving other changes.`,
      );
    }
  }

  return (
    <Dialog
      icon="bi-arrow-left-right"
      title="Review medicine correction"
      subtitle="Check the stock and price changes before saving."
      busy={busy}
      onClose={onBack}
      onSubmit={() => verified && run(confirm)}
      footer={
        <DialogActions busy={busy} disabled={!verified} cancelLabel="Back" onCancel={onBack}>
          {busy ? "Saving..." : "Confirm & Save"}
        </DialogActions>
      }
    >
      <StatusBanner variant="danger" message={load.error ?? error} />
      {load.loading && <LoadingState title="Checking stock and prices..." />}
      {preview && <Changes preview={preview} />}
      {blockers.map((blocker) => (
        <StatusBanner key={blocker} variant="danger" message={blocker} />
      ))}
      {preview && blockers.length === 0 && (
        <Checkbox
          label="I verified the stock. POS devices are synced and paused."
          checked={verified}
          onValue={setVerified}
        />
      )}
    </Dialog>
  );
}

function Changes({ preview: { before, after, looseMigration } }: { preview: Preview }) {
  return (
    <>
      <Figures>
        <Figure label="Stock:">
          {`${before.quantity} ${before.stockUnit} → ${after.quantity} ${after.stockUnitConfig.baseUnit}`.toLowerCase()}
        </Figure>
        <Figure label="Selling price per stock unit:">{`Rs ${before.regularPrice} → Rs ${after.regularPrice}`}</Figure>
      </Figures>
      {looseMigration && (
        <Note>{`Loose sale conversion: ${looseMigration.batchCount} unconsumed batches will use the new stock unit. Existing receipt quantities, prices and totals stay unchanged.`}</Note>
      )}
    </>
  );
}
