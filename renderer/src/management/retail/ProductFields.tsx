import { Field, Input, Select } from "../../ui";
import { FormSection, YesNoField } from "../common/controls";
import { binder } from "../hooks";
import { RetailDefinitionPicker, unitOptions } from "./definition-pickers";
import { baseLevel, replaceRow } from "./draft";
import type { RetailEditing } from "./editing";
import { SavedValuePicker } from "./SavedValuePicker";

export function ProductFields({
  editing,
  isNew,
  categoryName,
}: {
  editing: RetailEditing;
  isNew: boolean;
  categoryName?: string;
}) {
  const { draft, change, definitions, reloadDefinitions, apparel } = editing;
  const bind = binder(draft, change);
  const bindOnlyRow = binder(draft.rows[0], (changes) =>
    change(replaceRow(draft, { ...draft.rows[0], ...changes })),
  );
  const hasVariants = draft.attributeIds.length > 0;

  function changeBaseUnit(baseUnit: string) {
    const packaging = (levels: (typeof draft.rows)[0]["packaging"]) => [
      ...baseLevel(baseUnit),
      ...levels.filter(({ code, factor }) => factor > 1 && code !== baseUnit),
    ];
    change({ baseUnit, rows: draft.rows.map((row) => ({ ...row, packaging: packaging(row.packaging) })) });
  }

  return (
    <div className="form-grid columns-4">
      <Field label="Product name *" className="span-2">
        <Input required maxLength={100} {...bind("name")} />
      </Field>
      <SavedValuePicker
        required
        label="Category"
        kind="category"
        selectedLabel={categoryName}
        {...bind("categoryId")}
      />
      <SavedValuePicker freeText label="Brand" kind="brand" {...bind("brand")} />
      <RetailDefinitionPicker
        kind="units"
        label="Base stock unit"
        caption="Unit *"
        disabled={!isNew}
        value={draft.baseUnit}
        options={unitOptions(definitions)}
        onValue={changeBaseUnit}
        onAdded={reloadDefinitions}
      />
      <Field label="SKU (optional)">
        <Input
          maxLength={80}
          placeholder={hasVariants ? "Group code (optional)" : "Auto-generated if blank"}
          {...(hasVariants ? bind("code") : bindOnlyRow("sku"))}
        />
      </Field>
      <Field label="Barcode (optional)">
        {hasVariants ? (
          <Input disabled value="" placeholder="Set per variant below" />
        ) : (
          <Input
            maxLength={64}
            placeholder="Scan or enter barcode"
            data-takes-scans="code"
            {...bindOnlyRow("barcode")}
          />
        )}
      </Field>
      <SavedValuePicker freeText label="Pack / Pieces" kind="packSize" {...bind("pack")} />
      <SavedValuePicker freeText label="Rack / Location" kind="rackLocation" {...bind("rack")} />
      {apparel && <SavedValuePicker freeText label="Fabric (optional)" kind="fabric" {...bind("fabric")} />}
      <Field label="Description" className={apparel ? "span-2" : "span-3"}>
        <Input maxLength={500} {...bind("description")} />
      </Field>
    </div>
  );
}

export function AdditionalOptions({ editing: { draft, change } }: { editing: RetailEditing }) {
  const bind = binder(draft.policy, (changes) => change({ policy: { ...draft.policy, ...changes } }));
  return (
    <FormSection title="Additional options">
      <div className="field-row">
        <YesNoField label="Printable" {...bind("printable")} />
        <YesNoField label="Taxable" {...bind("taxable")} />
        <YesNoField label="Allow due" {...bind("allowDue")} />
        <Field label="Sales tax">
          <Select
            options={
              [
                { value: "NONE", label: "No sales tax" },
                { value: "PACK_TAX", label: "Pack sales tax" },
              ] as const
            }
            {...bind("taxSchedule")}
          />
        </Field>
        <YesNoField
          label="Active"
          value={draft.active}
          onValue={(active) => change({ active, rows: draft.rows.map((row) => ({ ...row, active })) })}
        />
      </div>
    </FormSection>
  );
}
