import { useState } from "react";
import { Button, Dialog, Field, IconButton, Input, Note, NumberInput, StatusBanner } from "../../ui";
import { AmountInput, DialogActions } from "../common/controls";
import { useAction, useFields } from "../hooks";
import { RetailDefinitionPicker, RetailOptionPicker } from "./definition-pickers";
import type { VariantRow } from "./draft";
import type { RetailEditing } from "./editing";
import { applyVariant, EMPTY_SLOT, MAX_ATTRIBUTES, type OptionSlot } from "./variants";

export interface VariantInDialog {
  title: string;
  row: VariantRow;
  slots: OptionSlot[];
}

export function VariantDialog({
  editing,
  variant,
  onClose,
}: {
  editing: RetailEditing;
  variant: VariantInDialog;
  onClose(): void;
}) {
  const { draft } = editing;
  const { values: row, change, bind } = useFields(variant.row);
  const [slots, setSlots] = useState(variant.slots);
  const { error, run } = useAction();

  function done() {
    editing.change(applyVariant(draft, row, slots));
    editing.say("");
    onClose();
  }

  return (
    <Dialog
      className="variant-dialog"
      title={variant.title}
      onClose={onClose}
      onSubmit={() => run(done)}
      footer={<DialogActions onCancel={onClose}>Done</DialogActions>}
    >
      <StatusBanner variant="danger" message={error} />
      <Note>
        {draft.attributeIds.length > 0
          ? "Each combination is a separate item. Items with stock or sales history stay protected; make them inactive to stop selling."
          : "Choose the existing item’s options first. Its stock stays the same. Then use Add variant for the other options."}
      </Note>
      {slots.map((slot, index) => (
        <div key={index} className="with-buttons bottom">
          <SlotPickers
            {...{ editing, slot, slots, index }}
            onChange={(changed) => setSlots((last) => last.with(index, changed))}
          />
          {slots.length > 1 && (
            <IconButton
              icon="trash"
              label="Remove this type"
              onClick={() => setSlots(slots.toSpliced(index, 1))}
            />
          )}
        </div>
      ))}
      {slots.length < MAX_ATTRIBUTES && (
        <div className="row">
          <Button variant="link" icon="plus" onClick={() => setSlots([...slots, EMPTY_SLOT])}>
            Add another type
          </Button>
        </div>
      )}
      <div className="form-grid columns-2">
        <Field label="SKU (optional)">
          <Input maxLength={64} {...bind("sku")} />
        </Field>
        <Field label="Barcode">
          <Input maxLength={64} data-takes-scans="code" {...bind("barcode")} />
        </Field>
        <Field label="Cost (PKR)">
          <AmountInput {...bind("costPrice")} />
        </Field>
        <Field label="Price (PKR)">
          <AmountInput {...bind("regularPrice")} />
        </Field>
        <Field label="Sale price (optional)">
          <AmountInput {...bind("salePrice")} />
        </Field>
        <Field label="Low stock alert">
          <NumberInput
            emptyAs={0}
            value={row.threshold}
            onValue={(threshold) => change({ threshold: Number(threshold) })}
          />
        </Field>
      </div>
    </Dialog>
  );
}

interface SlotPickersProps {
  editing: RetailEditing;
  slot: OptionSlot;
  slots: OptionSlot[];
  index: number;
  onChange(slot: OptionSlot): void;
}

function SlotPickers({
  editing: { definitions, reloadDefinitions, apparel },
  slot,
  slots,
  index,
  onChange,
}: SlotPickersProps) {
  const attribute = definitions.attributes.find(({ id }) => id === slot.attributeId);
  const kind = attribute?.name.trim().toLowerCase() ?? "";
  const valuePicker = {
    attributeId: slot.attributeId,
    value: slot.valueId,
    options: attribute?.values ?? [],
    onValue: (valueId: string) => onChange({ ...slot, valueId }),
    onAdded: reloadDefinitions,
  };
  return (
    <>
      <RetailDefinitionPicker
        kind="attributes"
        label={`Variation type ${index + 1}`}
        value={slot.attributeId}
        options={definitions.attributes.filter(
          ({ id }) => id === slot.attributeId || !slots.some((other) => other.attributeId === id),
        )}
        onValue={(attributeId) => attributeId === slot.attributeId || onChange({ attributeId, valueId: "" })}
        onAdded={reloadDefinitions}
      />
      {apparel && ["size", "color"].includes(kind) ? (
        <RetailOptionPicker kind={kind} {...valuePicker} />
      ) : (
        <RetailDefinitionPicker kind="values" label="Option" disabled={!attribute} {...valuePicker} />
      )}
    </>
  );
}
