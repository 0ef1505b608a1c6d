import { expect, test } from "vitest";
import type { Family, Product } from "../types";
import { newVariantRow, openRetailDraft, type SharedField } from "./draft";
import { familyBody } from "./save";
import { applyVariant, removeVariant } from "./variants";

function member(size: string, factor: number): Product {
  const units = [
    { code: "PIECE", factor: 1 },
    { code: "CARTON", factor },
  ];
  const attributes = {
    variantOptions: { size },
    rackLocation: `Rack ${size}`,
    packSize: size,
    itemPolicy: { saleDiscountPercent: `${factor}.00` },
  };
  const codes = { sku: `SKU-${size}`, barcode: `20${factor}` };
  return {
    id: size,
    name: "",
    ...codes,
    regularPrice: "10.00",
    attributes,
    retailPackagingConfig: { baseUnit: "PIECE", units },
    inventory: [{ quantity: factor }],
  };
}

const family: Family = {
  id: "f",
  name: "Juice",
  variantAttributes: [{ id: "size" }],
  products: [member("S", 24), member("L", 6)],
};
const opened = () => openRetailDraft({ family }, "", false);

test("saving a family keeps what each variant has of its own, unless it was changed for all", () => {
  const variants = (...changed: SharedField[]) =>
    familyBody({
      family,
      draft: { ...opened(), rack: "Front" },
      changed: new Set(changed),
      apparel: false,
      newFamilyId: "",
    }).variants;
  expect(variants()[1]).toMatchObject({
    options: { size: "L" },
    sku: "SKU-L",
    barcode: "206",
    packaging: [{ factor: 1 }, { code: "CARTON", factor: 6 }],
    itemPolicy: { saleDiscountPercent: "6.00" },
    itemDetails: { rackLocation: "Rack L", packSize: "L" },
  });
  expect(variants("rack")[1].itemDetails).toMatchObject({ rackLocation: "Front", packSize: "L" });
});

test("a variant is neither added twice nor removed with its stock", () => {
  const draft = opened();
  expect(() => applyVariant(draft, newVariantRow("PIECE"), [{ attributeId: "size", valueId: "L" }])).toThrow(
    "This variant already exists.",
  );
  expect(() => removeVariant(draft, draft.rows[0])).toThrow("This variant has stock.");
});
