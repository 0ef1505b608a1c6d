import { useState } from "react";
import type { JsonObject } from "../../bridge/values";
import {
  Button,
  Choices,
  Dialog,
  type DialogProps,
  Field,
  FieldRow,
  Figure,
  Figures,
  Input,
  LoadingState,
  Metric,
  Metrics,
  Note,
  Select,
  StatusBanner,
} from "../../ui";
import { DialogActions, FormSection } from "../common/controls";
import { ProductCell, ProductPicture } from "../common/pictures";
import { unitLabel } from "../format";
import { useAction, useFields, useRemote } from "../hooks";
import { isWholeQuantity } from "../product";
import { acknowledgeStockOperation, cloud } from "../requests";
import {
  type AdjustmentSubject,
  type AdjustmentType,
  adjustmentRequest,
  adjustStockMath,
  enteredQuantity,
  inventoryPath,
  loadAdjustmentSubject,
} from "./adjustment";
import { QuantityEntry } from "./QuantityEntry";

interface PanelProps {
  productId: string;
  onClose(): void;
  onSaved(): void;
  onSetupUnits(): void;
}

const MODES = {
  ADD: { label: "Add Stock", heading: "Quantity to add", verb: "Add", reason: "Manual adjustment" },
  REMOVE: {
    label: "Remove Stock",
    heading: "Quantity to remove",
    verb: "Remove",
    reason: "Damaged stock removed",
  },
  SET: { label: "Set Stock", heading: "Counted stock", verb: "Set to", reason: "Stock count correction" },
};
const TYPES = Object.keys(MODES) as AdjustmentType[];

function Frame(props: Omit<DialogProps, "title">) {
  return <Dialog title="Adjust Stock" icon="bi-boxes" closeLabel="Close stock modal" {...props} />;
}

export function StockAdjustmentPanel(props: PanelProps) {
  const { value: subject, error, loading, reload } = useRemote(() => loadAdjustmentSubject(props.productId));
  if (subject && !loading) return <AdjustmentForm {...props} subject={subject} onReopen={reload} />;
  const footer = (
    <DialogActions disabled onCancel={props.onClose}>
      {loading ? "Verifying stock..." : "Add"}
    </DialogActions>
  );
  return (
    <Frame onClose={props.onClose} footer={footer}>
      {loading ? (
        <LoadingState title="Verifying current stock and units..." />
      ) : (
        <StatusBanner variant="danger" message={error} />
      )}
    </Frame>
  );
}

function AdjustmentForm({
  productId,
  subject,
  onClose,
  onSaved,
  onSetupUnits,
  onReopen,
}: PanelProps & { subject: AdjustmentSubject; onReopen(): void }) {
  const { row, verified, baseLabel, entryUnits } = subject;
  const [pending, setPending] = useState<JsonObject | undefined>(subject.pending);
  const { values, change, bind } = useFields({
    type: TYPES.find((type) => type === subject.pending?.type) ?? "ADD",
    entries: entryUnits.slice(0, 1).map(({ code }) => ({ code, amount: "" })),
    reason: MODES.SET.reason,
    notes: "",
  });
  const { busy, error, run } = useAction();

  const { type, entries } = values;
  const total = pending ? Number(pending.quantity) : enteredQuantity(entries, entryUnits);
  const { next, valid } = adjustStockMath(row.quantity, total, type);
  const canSubmit = Boolean(pending) || (verified && valid && isWholeQuantity(row.lowStockThreshold));
  const inUnits = (quantity: number) => `${quantity} ${verified ? baseLabel : "(unit unverified)"}`;
  const entryText = entries.map(
    ({ code, amount }) => `${amount} ${unitLabel(entryUnits.find((unit) => unit.code === code))}`,
  );
  const problem =
    type === "REMOVE" && total > row.quantity
      ? "Cannot remove more than available stock."
      : "Enter a supported whole quantity. Add/remove must be greater than zero.";

  async function submit() {
    const request = pending ?? adjustmentRequest(subject, type, total, values.reason, values.notes);
    setPending(request);
    await cloud.post(`${inventoryPath(productId)}/adjust`, request);
    await acknowledgeStockOperation("adjust");
    onSaved();
  }

  const footer = (
    <DialogActions busy={busy} disabled={!canSubmit} onCancel={onClose}>
      {busy
        ? "Updating..."
        : pending
          ? "Retry same adjustment"
          : `${MODES[type].verb} ${total || 0} ${baseLabel}`}
    </DialogActions>
  );
  return (
    <Frame {...{ busy, onClose, footer }} onSubmit={() => canSubmit && run(submit)}>
      {error && (
        <Note tone="danger" icon="bi-exclamation-circle">
          {error} Retry sends the same adjustment once. If stock or units changed,{" "}
          <Button variant="link" onClick={onReopen}>
            close and reopen
          </Button>{" "}
          to review fresh values.
        </Note>
      )}
      {subject.pending && (
        <Note tone="warning">
          A previous adjustment is awaiting confirmation. Retry sends its original quantity, unit version and
          stock expectation.
        </Note>
      )}
      <ProductCell picture={<ProductPicture item={row.product} />} name={row.product.name}>
        {subject.description}
      </ProductCell>
      <Metrics>
        <Metric label="Current stock" value={inUnits(row.quantity)} />
        <Metric label="Low-stock alert" value={inUnits(row.lowStockThreshold)} />
      </Metrics>
      {verified ? (
        <UnitFormula subject={subject} />
      ) : (
        <Note tone="warning">
          Stock units must be configured and confirmed before adjustment.{" "}
          <Button variant="link" onClick={onSetupUnits}>
            Review product units
          </Button>
          . No pack conversion will be assumed.
        </Note>
      )}
      <fieldset className="stack" disabled={!verified || Boolean(pending)}>
        <Choices
          label="Adjustment"
          choices={TYPES.map((value) => ({ value, label: MODES[value].label }))}
          value={type}
          onValue={(chosen) => change({ type: chosen, reason: MODES[chosen].reason })}
        />
        {!subject.pending && (
          <FormSection
            title={MODES[type].heading}
            note={valid ? `${entryText.join(" + ")} = ${total} ${baseLabel}` : undefined}
          >
            <QuantityEntry
              {...{ entries, baseLabel }}
              units={entryUnits}
              onChange={(changed) => change({ entries: changed })}
            />
          </FormSection>
        )}
        <StatusBanner
          variant="danger"
          message={!valid && !pending && entries.some(({ amount }) => amount) && problem}
        />
        {valid && !subject.pending && (
          <Figures>
            <Figure label="Total change">{`${next > row.quantity ? "+" : ""}${inUnits(next - row.quantity)}`}</Figure>
            <Figure label="Current stock">{inUnits(row.quantity)}</Figure>
            <Figure total label="New stock">
              {inUnits(next)}
            </Figure>
          </Figures>
        )}
        <FieldRow>
          <Field label="Reason *">
            <Select
              options={TYPES.filter((each) => each !== "REMOVE" || type === "REMOVE").map(
                (each) => MODES[each].reason,
              )}
              {...bind("reason")}
            />
          </Field>
          <Field label="Notes (optional)">
            <Input maxLength={400} placeholder="Add a note" {...bind("notes")} />
          </Field>
        </FieldRow>
      </fieldset>
    </Frame>
  );
}

function UnitFormula({ subject: { setup, sealedOnly, baseLabel } }: { subject: AdjustmentSubject }) {
  const larger = setup?.units.filter(({ factor }) => factor > 1) ?? [];
  if (larger.length === 0 && !sealedOnly) return null;
  const formula = larger.map((unit) => `1 ${unitLabel(unit)} = ${unit.factor} ${baseLabel}`).join(" · ");
  return (
    <Note
      detail={
        formula ||
        "No larger packages are configured. Contents inside this sealed unit are not separate stock."
      }
    >
      <b>Saved Unit Formula</b> · {sealedOnly ? "Sealed-only sale" : "Loose sale allowed"}
    </Note>
  );
}
