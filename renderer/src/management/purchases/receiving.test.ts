import { expect, test } from "vitest";
import { newSupplierTerm } from "../item-policy";
import type { Product } from "../types";
import { defaultDueDate, linesForProduct, newPurchase, type PurchaseDraft, receivingBody } from "./receiving";

const mode = {
  merchantType: "pharmacy",
  batchTracked: true,
  canReceive: true,
  launch: false,
  savesLaunchDates: false,
};
const setup = {
  version: "v",
  baseUnit: "TABLET",
  units: [
    { code: "TABLET", factor: 1 },
    { code: "PACK", factor: 10 },
  ],
  pricing: { mode: "AUTO" as const, priceUnit: "PACK", packPrice: "120.00", loosePrice: "12.00" },
};

function linesWith(terms: object, kind: "stockUnitConfig" | "retailPackagingConfig" = "stockUnitConfig") {
  const product: Product = {
    id: "p",
    name: "Tablet",
    [kind]: setup,
    attributes: { itemPolicy: { suppliers: [{ ...newSupplierTerm("v"), ...terms }] } },
  };
  return linesForProduct(product, "v", true).map((line) => ({ ...line, date: "2030-01-31" }));
}

const lines = linesWith({ rate: "100.00", discountPercent: "10.00", quantity: 2, bonus: 1, days: 30 });
const purchase = (changes: Partial<PurchaseDraft> = {}) => ({
  ...newPurchase("v"),
  invoiceDate: "2026-01-15",
  lines,
  ...changes,
});

test("a supplier's terms give the net cost, a free bonus line and the due date", () => {
  expect(receivingBody(purchase(), mode)).toMatchObject({
    paidAmount: 180,
    items: [
      { quantity: 20, unitCost: 9, unitSelections: [{ code: "PACK", quantity: 2, version: "v" }] },
      { quantity: 10, unitCost: 0 },
    ],
  });
  expect(defaultDueDate(purchase({ paymentType: "CREDIT" }))).toBe("2026-02-14");
});

test("a pack rate that is no whole paisa per piece can only be posted for retail packaging", () => {
  expect(() => linesWith({ rate: "100.05" })).toThrow("cannot be posted exactly");
  const { items } = receivingBody(
    purchase({ lines: linesWith({ rate: "100.05" }, "retailPackagingConfig") }),
    mode,
  );
  expect(items).toMatchObject([{ unitCost: 0, packagingSelections: [{ purchaseCost: "100.05" }] }]);
});

test.for([
  [{ lines: [lines[0], lines[0]] }, "appears twice"],
  [{ lines: [{ ...lines[0], date: "" }] }, "Enter expiry date"],
  [{ lines: [{ ...lines[0], date: "02/3" }] }, "Enter a valid date"],
  [{ lines: [{ ...lines[0], quantity: 0 }] }, "at least 1"],
  [{ lines: [{ ...lines[0], unitCost: 9.005 }] }, "at most two decimal places"],
  [{ paymentType: "PARTIAL", paidAmount: 180.01 }, "cannot be greater"],
  [{ paymentType: "CREDIT" }, "due date is required"],
] as [Partial<PurchaseDraft>, string][])("a wrong purchase is refused (%#)", ([changes, message]) => {
  expect(() => receivingBody(purchase(changes), mode)).toThrow(message);
});
