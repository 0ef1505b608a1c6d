import { expect, test } from "vitest";
import type { Product } from "../types";
import { buildUnitCorrection } from "./correction";
import { type MedicineDraft, needsUnitCorrection, openMedicineDraft, priceNewMedicine } from "./draft";

const draftOf = (product: Product | undefined, changes: Partial<MedicineDraft>) => ({
  ...openMedicineDraft(product, ""),
  ...changes,
});
const tablet = { form: "Tablet", pieces: "10", salesPrice: "100.05" };

function stocked(quantity: number, looseSale: boolean): Product {
  const { setup, regularPrice } = priceNewMedicine(draftOf(undefined, { ...tablet, looseSale }));
  const attributes = { dosageForm: "Tablet", piecesPerPack: "10" };
  return {
    id: "p",
    name: "",
    regularPrice,
    stockUnitConfig: setup,
    attributes,
    inventory: [{ quantity, lowStockThreshold: 5 }],
  };
}

test("a loose tablet keeps its pack's exact price, and a syrup is priced by the bottle", () => {
  expect(priceNewMedicine(draftOf(undefined, tablet))).toMatchObject({
    regularPrice: "10.01",
    setup: { baseUnit: "TABLET", pricing: { priceUnit: "PACK", packPrice: "100.05", loosePrice: "10.01" } },
  });
  const { setup } = priceNewMedicine(draftOf(undefined, { form: "Syrup", pieces: "1", salesPrice: "185" }));
  expect(setup).toMatchObject({ baseUnit: "BOTTLE", units: [{ factor: 1 }], pricing: undefined });
});

test("a correction converts stock, threshold and prices both ways, and leaves no piece over", () => {
  const convert = (product: Product, looseSale: boolean) =>
    buildUnitCorrection(product, draftOf(product, { looseSale }));
  expect(convert(stocked(3, false), true)).toMatchObject({
    quantity: 30,
    regularPrice: "10.01",
    lowStockThreshold: 50,
  });
  expect(convert(stocked(30, true), false)).toMatchObject({
    quantity: 3,
    regularPrice: "100.05",
    lowStockThreshold: 1,
  });
  expect(() => convert(stocked(25, true), false)).toThrow("There are loose pieces left over.");
});

test("tablets whose loose sale was switched off are still counted in tablets", () => {
  const product = stocked(30, true);
  expect(needsUnitCorrection(product, draftOf(product, { looseSale: false, categoryId: "other" }))).toBe(
    false,
  );
  Object.assign(product.stockUnitConfig ?? {}, { entryPolicy: { looseSaleAllowed: false } });

  const draft = draftOf(product, { strength: "250mg" });
  expect(needsUnitCorrection(product, draft)).toBe(true);
  expect(buildUnitCorrection(product, draft)).toMatchObject({ quantity: 3, regularPrice: "100.05" });
});
