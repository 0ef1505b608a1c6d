import { useState } from "react";
import { sum } from "../../bridge/values";
import {
  type CartLine,
  configBaseLabel,
  formatMoney,
  hasChosenBatches,
  lineAmount,
  perUnit,
  retailUnitPrice,
  roundMoney,
} from "../../pricing";
import {
  Button,
  Dialog,
  Figure,
  Figures,
  Note,
  NumberInput,
  numeric,
  StatusBanner,
  Table,
  WHOLE_QUANTITY,
} from "../../ui";
import { priceOrNothing } from "../find/prices";
import { saveEditedLine } from "../line-metadata";
import { modes } from "../modes";
import { closeDialog, openDialog } from "../state";
import { editedLine, startUnitEdit } from "./unit-editing";

function editOf(line: CartLine) {
  const { pharmacy, unitConversions, retailPackaging } = modes.get();
  const retail = !pharmacy && Boolean(line.details?.retailPackagingConfig);
  return startUnitEdit(line, retail, pharmacy ? unitConversions : retailPackaging);
}

export function ItemDetailsDialog({ line }: { line: CartLine }) {
  const [edit] = useState(() => editOf(line));
  const [quantities, setQuantities] = useState(edit.quantities);
  const { config, changed, retail, snapshot } = edit;
  const { line: edited, problem } = editedLine(edit, quantities);
  const baseLabel = configBaseLabel(config);
  const allocated = sum(line.batchAllocations ?? [], (allocation) => allocation.quantity);
  const mismatch = hasChosenBatches(line) && allocated !== edited.quantity;
  const blocked = problem !== "" || mismatch;
  const retailPrice = line.itemPolicySnapshot ? priceOrNothing(() => retailUnitPrice(line)) : undefined;

  return (
    <Dialog
      title="Item details"
      subtitle={line.name}
      icon="inventory"
      onClose={closeDialog}
      onSubmit={() => blocked || saveEditedLine(edited)}
      footer={
        <>
          {!retail && (
            <Button
              className="push"
              icon="bi-boxes"
              disabled={problem !== ""}
              onClick={() => openDialog({ kind: "batches", line: edited })}
            >
              Select batches
            </Button>
          )}
          <Button keyHint="Esc" onClick={closeDialog}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" keyHint="Enter" disabled={blocked}>
            Save
          </Button>
        </>
      }
    >
      {changed && config && (
        <StatusBanner
          variant="danger"
          message="Unit configuration changed. Select quantities again and review the price before saving."
        />
      )}
      {config ? (
        <>
          <Table columns={["Unit", numeric("Base units"), numeric("Quantity", 140)]}>
            {config.units.map(({ code, label, factor }) => (
              <tr key={code}>
                <td>
                  <strong>{label}</strong>
                </td>
                <td className="numeric">{factor}</td>
                <td>
                  <NumberInput
                    aria-label={`${label} quantity`}
                    wholeOnly={WHOLE_QUANTITY}
                    emptyAs={0}
                    value={quantities[code] ?? 0}
                    onValue={(quantity) => setQuantities({ ...quantities, [code]: Number(quantity) })}
                  />
                </td>
              </tr>
            ))}
          </Table>
          <Note
            icon="calculator"
            detail={
              retailPrice !== undefined &&
              `Retail reference: ${formatMoney(retailPrice)} / ${baseLabel || "base unit"}`
            }
          >
            {`${edited.quantity} ${baseLabel} · ${perUnit(formatMoney(edited.unitPrice), baseLabel)} · `}
            <strong>{formatMoney(roundMoney(lineAmount(edited)))}</strong>
          </Note>
        </>
      ) : (
        <Note detail={`Quantity: ${line.quantity} ${snapshot?.baseUnit ?? ""}`}>
          Stock/price basis: Unknown. Loose-unit price: Not configured.
        </Note>
      )}
      {!retail && (
        <Figures>
          <Figure label="Batch">{hasChosenBatches(line) ? "Selected lots" : "Automatic allocation"}</Figure>
          <Figure label="Nearest expiry">{line.pharmacy?.nearestExpiryDate ?? "Not recorded"}</Figure>
        </Figures>
      )}
      <StatusBanner
        variant="danger"
        message={problem || (mismatch && "Select batch quantities again to match the changed quantity.")}
      />
    </Dialog>
  );
}
