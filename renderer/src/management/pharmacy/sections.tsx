import { Checkbox, Field, Input, Select } from "../../ui";
import { AmountInput, FormSection, useConfirm, YesNoField } from "../common/controls";
import { joinPresent } from "../format";
import { binder } from "../hooks";
import type { PolicyDraft } from "../item-policy";
import { attribute } from "../product";
import type { Category, Product } from "../types";
import { FormSelect } from "./FormSelect";
import { CategoryField, ManufacturerField, PharmacyLookupField } from "./lookup-fields";
import { PortalLink } from "./PortalLink";
import { isLooseCapable } from "./unit-setup";
import type { MedicineEditor } from "./use-medicine-editor";

const NO_TAX = { packSalesTax: "0.00", taxSchedule: "NONE" } as const;
const PACK_TAX = { taxable: true, taxSchedule: "PACK_TAX" } as const;
const ITEM_ALERTS = [
  { value: "NONE", label: "No Alert/No Action" },
  { value: "WARN", label: "Show Alert" },
  { value: "BLOCK", label: "Block Sale" },
] as const;
const TAX_SCHEDULES = [
  { value: "NONE", label: "No Sales Tax" },
  { value: "PACK_TAX", label: "Pack Sales Tax" },
] as const;

function policyOf({ values: { policy }, change }: MedicineEditor) {
  const changePolicy = (changes: Partial<PolicyDraft>) => change({ policy: { ...policy, ...changes } });
  return { policy, changePolicy, bindPolicy: binder(policy, changePolicy) };
}

const isShared = ({ family }: MedicineEditor) => (family?.products.length ?? 0) > 1;

export function ItemDetails({ editor, categories }: { editor: MedicineEditor; categories: Category[] }) {
  const { product, family, bind } = editor;
  const { policy, changePolicy, bindPolicy } = policyOf(editor);
  const { ask, question } = useConfirm();
  const isPackaged = Boolean(product?.retailPackagingConfig);

  async function changeActive(active: boolean) {
    if (
      await ask(
        `${active ? "Activate" : "Deactivate"} this product now? Other unsaved edits will remain in this form.`,
      )
    )
      editor.setActive(active);
  }

  return (
    <FormSection title="Item details">
      <div className="form-grid columns-4">
        <Field label="Name *">
          <Input
            ref={editor.nameField}
            required
            maxLength={100}
            readOnly={isShared(editor)}
            {...bind("name")}
          />
        </Field>
        <Field label="Pieces In Packing *">
          <Input required inputMode="numeric" readOnly={isPackaged} {...bind("pieces")} />
        </Field>
        <Field label="Purchase Price">
          <AmountInput prefix="Rs" {...bind("purchasePrice")} />
        </Field>
        <Field label="Sales Price *">
          <AmountInput required prefix="Rs" {...bind("salesPrice")} />
        </Field>
        <Field label="Retail Price">
          <AmountInput prefix="Rs" {...bindPolicy("retailPrice")} />
        </Field>
        <Field label="Alias">
          <Input maxLength={60} disabled={Boolean(family) && !isPackaged} {...bind("alias")} />
        </Field>
        <ManufacturerField {...bind("manufacturer")} />
        <Field label="Pack Sales Tax">
          <AmountInput
            prefix="Rs"
            title="Fixed rupee amount per pack; loose units receive a proportional amount"
            value={policy.packSalesTax}
            onValue={(packSalesTax) =>
              changePolicy({ packSalesTax, ...(Number(packSalesTax) > 0 && PACK_TAX) })
            }
          />
        </Field>
        <YesNoField
          label="Printable"
          title="Permission to print product/barcode labels. Receipts always retain every sold item."
          {...bindPolicy("printable")}
        />
        <CategoryField initial={categories} {...bind("categoryId")} />
        <YesNoField
          label="Active"
          only={product ? undefined : true}
          value={!product || product.status === "ACTIVE"}
          onValue={changeActive}
        />
        <PharmacyLookupField
          label="Class (Rack No. / Shelf)"
          kind="rackLocation"
          maxLength={40}
          placeholder="e.g. Rack 12"
          {...bind("shelf")}
        />
      </div>
      {question}
    </FormSection>
  );
}

export function PricingControls({ editor }: { editor: MedicineEditor }) {
  const { policy, changePolicy, bindPolicy } = policyOf(editor);
  return (
    <FormSection title="Pricing & controls">
      <div className="form-grid columns-6">
        <Field label="Sale Disc(%)">
          <AmountInput {...bindPolicy("saleDiscountPercent")} />
        </Field>
        <Field label="Sale Disc% 2">
          <AmountInput {...bindPolicy("secondaryDiscountPercent")} />
        </Field>
        <Field label="Max Sale Disc (%)">
          <AmountInput {...bindPolicy("maxSaleDiscountPercent")} />
        </Field>
        <YesNoField label="Lock DisPerc" {...bindPolicy("discountLocked")} />
        <Field label="Location">
          <Input maxLength={60} {...editor.bind("location")} />
        </Field>
        <Field label="Transit Stock">
          <Input
            readOnly
            value="0"
            title="Calculated stock in transit; no open transfers exist. This is not an editable stock balance."
          />
        </Field>
        <Field label="Item Alert" className="span-2">
          <Select options={ITEM_ALERTS} {...bindPolicy("itemAlert")} />
        </Field>
        <YesNoField label="Allow Due" {...bindPolicy("allowDue")} />
        <YesNoField
          label="Taxable Item"
          value={policy.taxable}
          onValue={(taxable) => changePolicy({ taxable, ...(!taxable && NO_TAX) })}
        />
        <Field label="S/Tax Schedule">
          <Select
            options={TAX_SCHEDULES}
            value={policy.taxSchedule}
            onValue={(schedule) => changePolicy(schedule === "NONE" ? NO_TAX : PACK_TAX)}
          />
        </Field>
        <Field label="PCT Code">
          <Input maxLength={60} {...bindPolicy("pctCode")} />
        </Field>
      </div>
    </FormSection>
  );
}

export function AdditionalDetails({ editor }: { editor: MedicineEditor }) {
  const { product } = editor;
  const review = product && !product.retailPackagingConfig && (
    <PortalLink path={`/products/${product.id}/?reviewUnits=1`}>Review packing / loose sale</PortalLink>
  );
  return (
    <FormSection title="Additional Details" actions={review}>
      {product?.retailPackagingConfig ? (
        <PackagedDetails {...{ editor, product }} />
      ) : (
        <MedicineDetails editor={editor} />
      )}
    </FormSection>
  );
}

function PackagedDetails({ editor, product }: { editor: MedicineEditor; product: Product }) {
  const fixed = (label: string, value = "") => (
    <Field label={label}>
      <Input readOnly value={value} />
    </Field>
  );
  return (
    <div className="form-grid columns-4">
      <Field label="Brand">
        <Input readOnly={isShared(editor)} {...editor.bind("brand")} />
      </Field>
      {fixed("Base Stock Unit", product.retailPackagingConfig?.baseUnit)}
      {attribute(product, "productProfile") === "SIZE_MODEL" &&
        fixed("Size / Model", attribute(product, "model"))}
      {fixed("Size", joinPresent([attribute(product, "itemSize"), attribute(product, "itemSizeUnit")], " "))}
    </div>
  );
}

function MedicineDetails({ editor: { product, values: draft, change, bind } }: { editor: MedicineEditor }) {
  const capable = isLooseCapable(draft.form);
  const recordedUnits = [
    { value: "", label: "Select only when changing packing / loose sale" },
    { value: "PACK", label: "Sealed pack" },
    ...(capable ? [{ value: draft.form.toUpperCase(), label: `${draft.form} / loose piece` }] : []),
  ];
  const chooseForm = (form: string) =>
    change({
      form,
      looseSale: isLooseCapable(form),
      ...(!product && !isLooseCapable(form) && { pieces: "1" }),
    });
  return (
    <>
      <div className="form-grid columns-4">
        <FormSelect required label="Form *" value={draft.form} onValue={chooseForm} />
        <PharmacyLookupField
          label="Strength * (e.g. 500mg, 250mg/5ml)"
          kind="strength"
          placeholder="e.g. 500mg"
          required={!product}
          {...bind("strength")}
        />
        <PharmacyLookupField label="Generic / formulation" kind="genericName" {...bind("genericName")} />
        <YesNoField
          label="Loose Sale"
          only={capable ? undefined : false}
          value={capable && draft.looseSale}
          onValue={bind("looseSale").onValue}
        />
        {product && !product.stockUnitConfig && (
          <Field label="Existing stock and prices recorded per" className="span-2">
            <Select options={recordedUnits} {...bind("recordedUnit")} />
          </Field>
        )}
        {product?.stockUnitConfig?.pricing?.mode === "MANUAL" && (
          <Field label="Loose Sales Price">
            <AmountInput required prefix="Rs" {...bind("loosePrice")} />
          </Field>
        )}
      </div>
      <div className="visibility">
        <Checkbox
          label="Prescription required"
          checked={draft.prescriptionRequired}
          onValue={bind("prescriptionRequired").onValue}
        />
        <Checkbox
          label="Controlled medicine"
          checked={draft.controlledDrug}
          onValue={bind("controlledDrug").onValue}
        />
      </div>
    </>
  );
}
