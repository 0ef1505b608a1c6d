import { type ReactNode, useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import {
  Badge,
  Dialog,
  Field,
  FieldRow,
  Input,
  Note,
  NumberInput,
  Select,
  StatusBanner,
  TextArea,
} from "../../ui";
import { DialogActions, FormSection } from "../common/controls";
import { ProductCell } from "../common/pictures";
import { refuseUnless } from "../errors";
import { useAction, useFields } from "../hooks";
import { cloud, isUnconfirmed } from "../requests";
import type { Vendor } from "../types";
import {
  normalizeVendor,
  PAYMENT_TERMS,
  type VendorErrors,
  validateVendor,
  vendorFormValues,
  vendorInitials,
} from "./vendor-form";

interface VendorEditorProps {
  /** None for a new vendor. */
  vendor?: Vendor;
  submitLabel?: string;
  onCancel(): void;
  onSaved(vendor: Vendor): void;
  /** Places the editor's parts in a page or a dialog. */
  frame(parts: { busy: boolean; onSubmit(): void; footer: ReactNode; children: ReactNode }): ReactNode;
}

export function VendorIdentity({ vendor }: { vendor: Pick<Partial<Vendor>, "name" | "contactPerson"> }) {
  return (
    <ProductCell
      picture={<span className="icon-tile">{vendorInitials(vendor.name ?? "")}</span>}
      name={vendor.name || "Vendor Profile"}
    >
      {vendor.contactPerson || "Primary contact not added"}
    </ProductCell>
  );
}

export function VendorEditor({ vendor, submitLabel, onCancel, onSaved, frame }: VendorEditorProps) {
  const { values, change, bind } = useFields(() => vendorFormValues(vendor));
  const [customTerms, setCustomTerms] = useState(!PAYMENT_TERMS.includes(values.paymentTerms));
  const [errors, setErrors] = useState<VendorErrors>({});
  const [locked, setLocked] = useState(false);
  const { busy, error, run } = useAction((failure) => friendlyErrorText(failure, "Could not save vendor"));

  async function save() {
    const body = normalizeVendor(values);
    const problems = validateVendor(body);
    setErrors(problems);
    refuseUnless(Object.keys(problems).length === 0, "Please fix the highlighted vendor details.");
    try {
      onSaved(
        await (vendor
          ? cloud.patch<Vendor>(`/merchant/vendors/${vendor.id}`, body)
          : cloud.post<Vendor>("/merchant/vendors", body)),
      );
    } catch (failure) {
      if (vendor || !isUnconfirmed(failure)) throw failure;
      setLocked(true);
      throw new Error(
        "Vendor save could not be confirmed. Close and check the refreshed vendor list before creating another vendor.",
      );
    }
  }

  const text = (
    key: Exclude<keyof typeof values, "leadTimeDays" | "status">,
    label: string,
    maxLength: number,
    more = {},
  ) => (
    <Field label={label} error={errors[key]}>
      <Input maxLength={maxLength} {...bind(key)} {...more} />
    </Field>
  );
  const isActive = values.status === "ACTIVE";

  return frame({
    busy,
    onSubmit: () => locked || run(save),
    footer: (
      <DialogActions busy={busy} disabled={locked} onCancel={onCancel}>
        {busy ? "Saving..." : (submitLabel ?? (vendor ? "Update Vendor" : "Save"))}
      </DialogActions>
    ),
    children: (
      <>
        <StatusBanner variant="danger" message={error} />
        <div className="row spread">
          <VendorIdentity vendor={values} />
          <Badge tone={isActive ? "success" : "neutral"}>
            {isActive ? "Available for purchasing" : "Paused supplier"}
          </Badge>
        </div>
        <FormSection title="Profile" note="Vendor identity and contact details.">
          <div className="form-grid columns-3">
            {text("name", "Vendor Name *", 80)}
            {text("contactPerson", "Contact Person", 60)}
            {text("phone", "Phone", 20, { inputMode: "tel", placeholder: "+92 300 0000000" })}
            {text("email", "Email", 120)}
            {text("city", "City", 60)}
            {text("taxNumber", "Tax Number", 32)}
          </div>
        </FormSection>
        <FormSection
          title="Default Terms"
          note="Simple supplier defaults. Payment amounts are tracked on purchases."
        >
          <FieldRow>
            <Field label="Default Payment Terms">
              <Select
                options={[...PAYMENT_TERMS, "Other"]}
                value={customTerms ? "Other" : values.paymentTerms}
                onValue={(terms) => {
                  setCustomTerms(terms === "Other");
                  change({ paymentTerms: terms === "Other" ? "" : terms });
                }}
              />
            </Field>
            {customTerms && text("paymentTerms", "Custom Terms *", 80)}
            <Field label="Expected Delivery Days" error={errors.leadTimeDays}>
              <NumberInput
                emptyAs={0}
                value={values.leadTimeDays}
                onValue={(days) => change({ leadTimeDays: Number(days) })}
              />
            </Field>
            <Field label="Status">
              <Select
                options={
                  [
                    { value: "ACTIVE", label: "Active" },
                    { value: "INACTIVE", label: "Inactive" },
                  ] as const
                }
                {...bind("status")}
              />
            </Field>
          </FieldRow>
          <Note detail="Cash, partial, credit and due dates are recorded on each purchase invoice.">
            Purchase payments
          </Note>
        </FormSection>
        <FieldRow>
          <Field label="Address" error={errors.address}>
            <TextArea maxLength={180} {...bind("address")} />
          </Field>
          <Field label="Notes" error={errors.notes}>
            <TextArea
              maxLength={300}
              placeholder="Optional: credit allowed for selected brands, delivery instructions, contact timing..."
              {...bind("notes")}
            />
          </Field>
        </FieldRow>
      </>
    ),
  });
}

export function VendorDialog({
  title,
  subtitle,
  ...editor
}: Omit<VendorEditorProps, "frame"> & { title: string; subtitle?: string }) {
  return (
    <VendorEditor
      {...editor}
      frame={(parts) => (
        <Dialog size="large" icon="store" {...{ title, subtitle }} onClose={editor.onCancel} {...parts} />
      )}
    />
  );
}
