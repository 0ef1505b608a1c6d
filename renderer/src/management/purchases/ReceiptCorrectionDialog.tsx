import { useState } from "react";
import { matchesSearch } from "../../bridge/values";
import { Dialog, Field, FieldRow, Input, LoadingState, Select, StatusBanner } from "../../ui";
import { DialogActions, FormSection } from "../common/controls";
import { TypedDateField } from "../common/TypedDateField";
import { INVALID_DATE, isEmptyOrValidDate } from "../common/typed-date";
import { refuseUnless } from "../errors";
import { utcDay } from "../format";
import { useAction, useFields, useRemote } from "../hooks";
import { cloud } from "../requests";
import type { Receipt } from "../types";
import { loadActiveVendors } from "../vendors/vendor-form";
import {
  dateKey,
  dateWord,
  loadReceivingMode,
  type ReceivingMode,
  requireDateSaving,
} from "./receiving-mode";

interface CorrectionProps {
  receiptId: string;
  onClose(): void;
  onSaved(receipt: Receipt): void;
}

const TITLE = "Edit purchase details";

/** Corrects what was written about a delivery; its quantities and costs stay. */
export function ReceiptCorrectionDialog(props: CorrectionProps) {
  const { value, error } = useRemote(() =>
    Promise.all([cloud.get<Receipt>(`/merchant/purchases/${props.receiptId}`), loadReceivingMode()]),
  );
  if (value) return <CorrectionForm {...props} receipt={value[0]} mode={value[1]} />;
  return (
    <Dialog size="large" title={TITLE} onClose={props.onClose}>
      {error ? (
        <StatusBanner variant="danger" message={error} />
      ) : (
        <LoadingState title="Loading receipt..." />
      )}
    </Dialog>
  );
}

function CorrectionForm({
  receipt,
  mode,
  onClose,
  onSaved,
}: CorrectionProps & { receipt: Receipt; mode: ReceivingMode }) {
  const items = receipt.items ?? [];
  const { values, change, bind } = useFields({
    vendorId: receipt.vendorId,
    invoiceNumber: receipt.invoiceNumber ?? "",
    invoiceDate: utcDay(receipt.invoiceDate),
    notes: receipt.notes ?? "",
    reason: "",
    lines: items.map((item) => ({
      id: item.id,
      batchNo: item.batchNo ?? "",
      date: utcDay(item[dateKey(mode)]),
    })),
  });
  const { busy, error, run } = useAction();
  const { lines } = values;
  const needsDate = (index: number) => !mode.launch && Boolean(items[index].expiryDate);

  async function save() {
    const datesFit = lines.every(
      ({ date }, index) => isEmptyOrValidDate(date) && (date || !needsDate(index)),
    );
    refuseUnless(datesFit && isEmptyOrValidDate(values.invoiceDate), INVALID_DATE);
    requireDateSaving(mode);
    const body = {
      expectedUpdatedAt: receipt.updatedAt,
      vendorId: values.vendorId === receipt.vendorId ? undefined : values.vendorId,
      invoiceNumber: values.invoiceNumber.trim() || null,
      invoiceDate: values.invoiceDate || null,
      notes: values.notes.trim() || null,
      reason: values.reason.trim(),
      items: lines.map(({ id, batchNo, date }) => ({
        id,
        batchNo: batchNo.trim() || null,
        [dateKey(mode)]: date || null,
      })),
    };
    onSaved(await cloud.patch(`/merchant/purchases/${receipt.id}/metadata`, body));
  }

  return (
    <Dialog
      size="large"
      title={`${TITLE} · ${receipt.receiveNumber}`}
      subtitle={[...new Set(items.map(({ productName }) => productName))].join(", ")}
      {...{ busy, onClose }}
      onSubmit={() => run(save)}
      footer={
        <DialogActions busy={busy} onCancel={onClose}>
          {busy ? "Saving..." : "Save Corrections"}
        </DialogActions>
      }
    >
      <StatusBanner variant="danger" message={error} />
      <p className="muted">{`Correct the supplier, invoice, batch or ${dateWord(mode)} for this receipt.`}</p>
      <FieldRow>
        <SupplierChoice receipt={receipt} {...bind("vendorId")} />
        <Field label="Supplier invoice">
          <Input maxLength={100} {...bind("invoiceNumber")} />
        </Field>
        <TypedDateField label="Invoice date" {...bind("invoiceDate")} />
      </FieldRow>
      {lines.map((line, index) => (
        <FormSection
          key={line.id}
          title={items[index].productName}
          note={`Quantity: ${items[index].quantity} (unchanged)`}
        >
          <FieldRow>
            <Field label="Batch number (optional)">
              <Input
                maxLength={40}
                value={line.batchNo}
                onValue={(batchNo) => change({ lines: lines.with(index, { ...line, batchNo }) })}
              />
            </Field>
            <TypedDateField
              label={mode.launch ? "Launch Date (optional)" : "Expiry"}
              required={needsDate(index)}
              value={line.date}
              onValue={(date) => change({ lines: lines.with(index, { ...line, date }) })}
            />
          </FieldRow>
        </FormSection>
      ))}
      <FieldRow>
        <Field label="Notes">
          <Input maxLength={1000} {...bind("notes")} />
        </Field>
        <Field label="Correction reason *">
          <Input required minLength={5} maxLength={500} {...bind("reason")} />
        </Field>
      </FieldRow>
    </Dialog>
  );
}

function SupplierChoice({
  receipt,
  value,
  onValue,
}: {
  receipt: Receipt;
  value: string;
  onValue(vendorId: string): void;
}) {
  const active = useRemote(loadActiveVendors);
  const [search, setSearch] = useState("");
  const vendors = [
    { id: receipt.vendorId, name: receipt.vendorName },
    ...(active.value ?? []).filter(({ id }) => id !== receipt.vendorId),
  ];
  const matching = vendors.filter(({ name }) => matchesSearch(search, [name]));
  const options = vendors
    .filter((vendor) => matching.includes(vendor) || vendor.id === value)
    .map((vendor) => ({
      value: vendor.id,
      label: matching.includes(vendor) ? vendor.name : `${vendor.name} (selected)`,
    }));
  return (
    <>
      {vendors.length > 1 && (
        <Field
          label="Find supplier"
          hint={
            search &&
            (matching.length > 0 ? "Choose a matching supplier from the list." : "No matching suppliers.")
          }
        >
          <Input placeholder="Type a supplier name" value={search} onValue={setSearch} />
        </Field>
      )}
      <Field label="Supplier" error={Boolean(active.error) && "Other suppliers could not be loaded."}>
        <Select {...{ options, value, onValue }} />
      </Field>
    </>
  );
}
