import { useState } from "react";
import { sum } from "../../bridge/values";
import { readProductBatches } from "../../commands/catalog";
import type { CartLine } from "../../pricing";
import {
  Button,
  classes,
  Dialog,
  EmptyState,
  LoadingState,
  Note,
  NumberInput,
  numeric,
  StatusBanner,
  Table,
  useLoaded,
  WHOLE_QUANTITY,
} from "../../ui";
import { saveEditedLine } from "../line-metadata";
import { openDialog } from "../state";
import { proposeBatchUnits, validAllocations } from "./unit-editing";

export function BatchPickerDialog({ line }: { line: CartLine }) {
  const { value: batches = [], loading, error } = useLoaded(() => readProductBatches(line.productId));
  const [typed, setTyped] = useState<Record<string, number>>({});
  const [problem, setProblem] = useState("");
  const units = { ...proposeBatchUnits(line, batches), ...typed };
  const unitsFrom = ({ id, sellable }: (typeof batches)[number]) => (sellable ? (units[id] ?? 0) : 0);
  const back = () => openDialog({ kind: "details", line });

  function save() {
    const batchAllocations = validAllocations(units, batches, line.quantity);
    if (batchAllocations) saveEditedLine({ ...line, batchAllocations });
    else setProblem(`Select ${line.quantity} units from valid lots.`);
  }

  const empty = loading ? (
    <LoadingState title="Loading batches..." />
  ) : (
    batches.length === 0 &&
    !error && <EmptyState icon="bi-boxes" title="No verified batch stock. Sync batches before selling." />
  );

  return (
    <Dialog
      title="Select Batches"
      subtitle={line.name}
      icon="bi-boxes"
      onClose={back}
      onSubmit={save}
      footer={
        <>
          <strong className="push">{`${sum(batches, unitsFrom)} / ${line.quantity} units`}</strong>
          <Button keyHint="Esc" onClick={back}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" disabled={loading}>
            Save
          </Button>
        </>
      }
    >
      <Note tone="warning" icon="bi-exclamation-triangle">
        Verify the batch number and expiry on the physical pack.
      </Note>
      <Table columns={["Batch", "Expiry", numeric("Available"), numeric("Units", 130)]} empty={empty}>
        {batches.map((batch) => (
          <tr key={batch.id} className={classes(!batch.sellable && "batch-blocked")}>
            <td>
              <strong>{batch.batchNo}</strong>
              <small>{batch.status}</small>
            </td>
            <td>{batch.expiryDate || "Unknown"}</td>
            <td className="numeric">{batch.availableQty}</td>
            <td>
              <NumberInput
                aria-label={`Units from ${batch.batchNo}`}
                wholeOnly={WHOLE_QUANTITY}
                disabled={!batch.sellable}
                emptyAs={0}
                value={unitsFrom(batch)}
                onValue={(quantity) => setTyped({ ...typed, [batch.id]: Number(quantity) })}
              />
            </td>
          </tr>
        ))}
      </Table>
      <StatusBanner variant="danger" message={error || problem} />
    </Dialog>
  );
}
