import { expect, test } from "vitest";
import { newSupplierTerm, normalizeItemPolicy, validateItemPolicy } from "./item-policy";

const validate = (stored: object) => validateItemPolicy(normalizeItemPolicy(stored));
const halves = { saleDiscountPercent: "50", secondaryDiscountPercent: "50" };

test("a policy is stored with two decimals and without empty supplier terms", () => {
  expect(validate({ ...halves, maxSaleDiscountPercent: "75" })).toMatchObject({
    saleDiscountPercent: "50.00",
    suppliers: [],
  });
});

test.for([
  [{ ...halves, maxSaleDiscountPercent: "70" }, "The two sequential discounts exceed"],
  [{ retailPrice: "1.005" }, "Retail Price: enter a non-negative value with at most 2 decimals."],
  [{ saleDiscountPercent: "101" }, ", up to 100%."],
  [{ packSalesTax: "1" }, "Pack Sales Tax requires"],
  [{ suppliers: [{ rate: "5" }] }, "Select a supplier"],
  [{ suppliers: [{ supplierId: "a", bonus: 1 }] }, "Supplier Bonus requires"],
  [{ suppliers: [newSupplierTerm("a"), newSupplierTerm("a")] }, "only once"],
] as const)("%j is refused", ([stored, message]) => {
  expect(() => validate(stored)).toThrow(message);
});
