import { type ReactNode, useState } from "react";
import { errorText } from "../../bridge/errors";
import { textOrEmpty } from "../../bridge/values";
import {
  Button,
  Card,
  Field,
  FieldRow,
  Input,
  NumberInput,
  ScreenHeader,
  Select,
  StatusBanner,
} from "../../ui";
import { AmountInput, FormSection } from "../common/controls";
import { useAction, useFields } from "../hooks";
import { attribute, thresholdOf } from "../product";
import { isUnconfirmed, runOperation } from "../requests";
import type { Category, Product } from "../types";
import {
  AddCatalogValueDialog,
  type CatalogValueKind,
  requireProductsPermission,
} from "./AddCatalogValueDialog";

function formValues(item: Product | undefined) {
  return {
    name: item?.name ?? "",
    category: item?.category?.id ?? "",
    brand: item?.brand ?? "",
    barcode: item?.barcode ?? "",
    description: item?.description ?? "",
    regularPrice: textOrEmpty(item?.regularPrice),
    costPrice: textOrEmpty(item?.costPrice),
    reorderLevel: (item ? thresholdOf(item) : 5) as number | "",
    formulation: attribute(item, "formulation"),
    manufacturer: attribute(item, "manufacturer"),
    rack: attribute(item, "rack"),
    strength: attribute(item, "strength"),
    dosageForm: attribute(item, "dosageForm"),
  };
}

function productBody(item: Product | undefined, values: ReturnType<typeof formValues>) {
  const {
    name,
    category,
    brand,
    barcode,
    description,
    regularPrice,
    costPrice,
    reorderLevel,
    ...attributes
  } = values;
  return {
    ...{ name: name.trim(), categoryId: category, brand, barcode, description },
    regularPrice: Number(regularPrice),
    costPrice: costPrice === "" ? null : Number(costPrice),
    lowStockThreshold: Number(reorderLevel),
    attributes: { ...item?.attributes, ...attributes },
    ...(!item && { initialStock: 0 }),
  };
}

export function SimpleProductForm({
  item,
  onDone,
  ...props
}: {
  item?: Product;
  categories: Category[];
  onDone(): void;
}) {
  const { values, change, bind } = useFields(() => formValues(item));
  const [categories, setCategories] = useState(props.categories);
  const [adding, setAdding] = useState<CatalogValueKind>();
  const [unconfirmed, setUnconfirmed] = useState<{ product?: boolean; category?: boolean }>({});
  const { busy, error, run } = useAction(errorText);

  async function save() {
    await requireProductsPermission();
    await runOperation(item ? "catalog_update" : "catalog_create", productBody(item, values), item?.id).catch(
      (failure) => {
        if (item || !isUnconfirmed(failure))
          throw new Error("Unable to save. Check the details and your permissions, then try again.");
        setUnconfirmed({ ...unconfirmed, product: true });
        throw new Error(
          "Save could not be confirmed. Return to Inventory and check before adding this product again.",
        );
      },
    );
    onDone();
  }

  const text = (
    key: Exclude<keyof typeof values, "reorderLevel">,
    label: string,
    more: object = { maxLength: 60 },
  ) => (
    <Field label={label}>
      <Input {...bind(key)} {...more} />
    </Field>
  );
  const addable = (kind: CatalogValueKind, field: ReactNode) => (
    <div className="with-buttons bottom">
      {field}
      <Button
        aria-label={`Add ${kind}`}
        disabled={kind === "category" && unconfirmed.category}
        onClick={() => setAdding(kind)}
      >
        + Add
      </Button>
    </div>
  );

  return (
    <form
      className="stack"
      onSubmit={(event) => {
        event.preventDefault();
        run(save);
      }}
    >
      <ScreenHeader
        title={item ? "Edit Product" : "Add Product"}
        subtitle={item?.name ?? "New pharmacy product"}
      >
        <Button icon="back" onClick={onDone}>
          Back to Inventory
        </Button>
        <Button type="submit" variant="primary" disabled={busy || unconfirmed.product}>
          {busy ? "Saving..." : "Save Product"}
        </Button>
      </ScreenHeader>
      <StatusBanner variant="danger" message={error} />
      <StatusBanner
        variant="pending"
        message={
          unconfirmed.category &&
          "Category save could not be confirmed. Return to Inventory and reload categories before adding another."
        }
      />
      <div className="split narrow-side">
        <Card>
          <FormSection title="Product Details">
            <div className="form-grid columns-2">
              {text("name", "Product Name", { required: true })}
              {text("formulation", "Generic / Formulation")}
              {addable(
                "category",
                <Field label="Category">
                  <Select
                    required
                    options={[
                      { value: "", label: "Select category" },
                      ...categories.map(({ id, name }) => ({ value: id, label: name })),
                    ]}
                    {...bind("category")}
                  />
                </Field>,
              )}
              {addable("manufacturer", text("manufacturer", "Manufacturer"))}
              {addable("brand", text("brand", "Brand"))}
              {addable("rack", text("rack", "Rack / Location"))}
              {text("barcode", "Barcode (optional)", { "data-takes-scans": "code" })}
              {text("strength", "Strength")}
              {text("dosageForm", "Dosage Form")}
              {text("description", "Description", {})}
            </div>
          </FormSection>
          <FormSection title="Packaging & Pricing">
            <FieldRow>
              <Field label="Regular Price">
                <AmountInput required {...bind("regularPrice")} />
              </Field>
              <Field label="Cost Price">
                <AmountInput placeholder="Unknown" {...bind("costPrice")} />
              </Field>
              <Field label="Reorder Level">
                <NumberInput {...bind("reorderLevel")} />
              </Field>
            </FieldRow>
          </FormSection>
        </Card>
        <Card>
          <FormSection title="Availability">{`Status: ${item?.status ?? "ACTIVE"}`}</FormSection>
          <FormSection title="Batch & Expiry">
            Stock quantities, batches and expiry dates are managed through Receive Stock and Reconcile.
          </FormSection>
        </Card>
      </div>
      {adding && (
        <AddCatalogValueDialog
          kind={adding}
          onClose={() => setAdding(undefined)}
          onUncertain={() => setUnconfirmed({ ...unconfirmed, category: true })}
          onUse={(value, category) => {
            if (category) setCategories([...categories, category]);
            change({ [adding]: category?.id ?? value });
            setAdding(undefined);
          }}
        />
      )}
    </form>
  );
}
