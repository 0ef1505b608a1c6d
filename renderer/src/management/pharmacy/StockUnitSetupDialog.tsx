import { useState } from "react";
import { Dialog, Field, Input, Select, StatusBanner } from "../../ui";
import { DialogActions, YesNoField } from "../common/controls";
import { useAction, useFields } from "../hooks";
import type { Product } from "../types";
import { buildUnitCorrection, type UnitCorrection } from "./correction";
import { openMedicineDraft } from "./draft";
import { FormSelect } from "./FormSelect";
import { UnitCorrectionReview } from "./UnitCorrectionReview";
import { isBottled, isLooseCapable } from "./unit-setup";

/** Only the unit setup of a medicine, for when its stock is to be adjusted. */
export function StockUnitSetupDialog({
  product,
  onClose,
  onSaved,
}: {
  product: Product;
  onClose(): void;
  onSaved(): void;
}) {
  const { values: draft, change, bind } = useFields(() => openMedicineDraft(product, product.name));
  const [correction, setCorrection] = useState<UnitCorrection>();
  const { error, run } = useAction();
  const recordedUnits = [
    { value: "", label: "Choose a unit" },
    { value: "PACK", label: isBottled(draft.form) ? "Per sealed bottle" : "Per sealed pack" },
    ...(isLooseCapable(draft.form)
      ? [{ value: draft.form.toUpperCase(), label: `Per ${draft.form.toLowerCase()}` }]
      : []),
  ];
  return (
    <Dialog
      title="Stock unit setup"
      subtitle={product.name}
      onClose={onClose}
      onSubmit={() => run(() => setCorrection(buildUnitCorrection(product, { ...draft, strength: "" })))}
      footer={<DialogActions onCancel={onClose}>Review Stock Unit</DialogActions>}
    >
      <StatusBanner variant="danger" message={error} />
      <div className="form-grid columns-2">
        <FormSelect
          label="Form"
          value={draft.form}
          onValue={(form) => change({ form, looseSale: false, recordedUnit: "" })}
        />
        <Field label="Pieces in packing">
          <Input inputMode="numeric" {...bind("pieces")} />
        </Field>
        {!product.stockUnitConfig && (
          <Field label="How were stock and prices recorded?">
            <Select options={recordedUnits} {...bind("recordedUnit")} />
          </Field>
        )}
        {isLooseCapable(draft.form) && <YesNoField label="Sell loose pieces?" {...bind("looseSale")} />}
      </div>
      {correction && (
        <UnitCorrectionReview
          productId={product.id}
          correction={correction}
          onBack={() => setCorrection(undefined)}
          onConfirmed={onSaved}
        />
      )}
    </Dialog>
  );
}
