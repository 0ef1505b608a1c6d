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

test("describing a single product's item gives it its first attribute, and the next variant is a new row", () => {
  const standalone: Product = { ...member("S", 24), id: "one", articleId: null, attributes: {} };
  const single = openRetailDraft({ standalone }, "", false);
  const described = {
    ...single,
    ...applyVariant(single, single.rows[0], [{ attributeId: "size", valueId: "S" }]),
  };
  expect(described).toMatchObject({ attributeIds: ["size"], rows: [{ key: "one", options: { size: "S" } }] });

  const added = { ...newVariantRow("PIECE"), regularPrice: "12" };
  const twoRows = applyVariant(described, added, [{ attributeId: "size", valueId: "L" }]).rows ?? [];
  expect(twoRows.map(({ options }) => options)).toEqual([{ size: "S" }, { size: "L" }]);
  expect(
    familyBody({
      standalone,
      draft: { ...described, rows: twoRows },
      changed: new Set(),
      apparel: false,
      newFamilyId: "new",
    }),
  ).toMatchObject({
    id: "new",
    adoptProductId: "one",
    variantAttributes: ["size"],
    variants: [
      { id: "one", initialStock: 0 },
      { id: undefined, regularPrice: 12 },
    ],
  });
});
