import { useState } from "react";
import { Card, Field, Figure, Figures, IconButton, Input, NumberInput, Select } from "../../ui";
import { TypedDateField } from "../common/TypedDateField";
import { formatAmount } from "../format";
import { binder } from "../hooks";
import { readManagementStore } from "../requests";
import type { Vendor } from "../types";
import { VendorDialog } from "../vendors/VendorEditor";
import { purchaseTotals } from "./receiving";
import type { Receiving } from "./use-receiving";

const PAYMENT_TYPES = [
  { value: "FULL", label: "Full" },
  { value: "PARTIAL", label: "Partial" },
  { value: "CREDIT", label: "Credit" },
] as const;

const CHANNELS = Object.entries({
  CASH: "Cash",
  BANK_TRANSFER: "Bank transfer",
  ONLINE: "Online",
  JAZZCASH: "JazzCash",
  EASYPAISA: "Easypaisa",
  CARD: "Card",
  OTHER: "Other",
}).map(([value, label]) => ({ value, label }));

export function InvoiceFields({
  receiving: { draft, change, changeScreen },
  vendors,
}: {
  receiving: Receiving;
  vendors: Vendor[];
}) {
  const [adding, setAdding] = useState(false);
  const bind = binder(draft, change);

  function adoptVendor(vendor: Vendor) {
    change({ vendorId: draft.lines.length === 0 ? vendor.id : draft.vendorId });
    changeScreen({ vendors: [vendor, ...vendors] });
    setAdding(false);
  }

  return (
    <div className="invoice-fields">
      <div className="with-buttons bottom">
        <Field label="Supplier *">
          <Select
            options={[
              { value: "", label: "Select supplier", disabled: true },
              ...vendors.map(({ id, name }) => ({ value: id, label: name })),
            ]}
            {...bind("vendorId")}
          />
        </Field>
        <IconButton variant="secondary" icon="plus" label="Add Vendor" onClick={() => setAdding(true)} />
      </div>
      <Field label="Supplier Invoice (Optional)">
        <Input maxLength={100} {...bind("invoiceNumber")} />
      </Field>
      <TypedDateField label="Invoice Date" {...bind("invoiceDate")} />
      <TypedDateField required label="Received Date" {...bind("receivedAt")} />
      <Field label="Store">
        <Input readOnly tabIndex={-1} value={readManagementStore()?.defaultStore?.name ?? "Current store"} />
      </Field>
      {adding && (
        <VendorDialog
          title="Add Vendor"
          subtitle="Create supplier and select it for this purchase."
          submitLabel="Save Vendor"
          onCancel={() => setAdding(false)}
          onSaved={adoptVendor}
        />
      )}
    </div>
  );
}

export function PaymentFields({ receiving: { draft, change } }: { receiving: Receiving }) {
  const bind = binder(draft, change);
  const { subtotal, paid, balance } = purchaseTotals(draft);
  return (
    <Card className="fixed purchase-payment">
      <div className="split narrow-side">
        <div className="payment-fields">
          <Field label="Payment Type">
            <Select options={PAYMENT_TYPES} {...bind("paymentType")} />
          </Field>
          <Field label="Payment Channel">
            <Select options={CHANNELS} {...bind("paymentChannel")} />
          </Field>
          <Field label="Paid Amount (Rs)">
            <NumberInput
              money
              decimals={2}
              emptyAs={0}
              readOnly={draft.paymentType !== "PARTIAL"}
              value={paid}
              onValue={(amount) => change({ paidAmount: Number(amount) })}
            />
          </Field>
          {draft.paymentType !== "FULL" && <TypedDateField required label="Due date" {...bind("dueDate")} />}
          <Field label="Notes (Optional)" className="payment-notes">
            <Input maxLength={1000} placeholder="Add any notes..." {...bind("notes")} />
          </Field>
        </div>
        <Figures>
          <Figure label="Subtotal (Rs)">{formatAmount(subtotal)}</Figure>
          <Figure label="Paid Amount (Rs)">{formatAmount(paid)}</Figure>
          <Figure label="Balance Due (Rs)">{formatAmount(balance)}</Figure>
          <Figure total label="Grand Total (Rs)">
            {formatAmount(subtotal)}
          </Figure>
        </Figures>
      </div>
    </Card>
  );
}
