import { expect, test } from "vitest";
import { lineOf, product } from "../testing/products";
import {
  canonicalJson,
  computeCartTotals,
  computePolicyQuote,
  findPolicyQuoteRequired,
  formatMoney,
  policyQuoteDigest,
  type SaleDiscount,
} from ".";

const fixed = (value: number): SaleDiscount => ({ type: "FIXED", value, reason: "" });

test("discounts apply one after the other, and an invoice discount is shared to the paisa", () => {
  const twice = product("a", 100, { saleDiscountPercent: "10", secondaryDiscountPercent: "5" });
  expect(computePolicyQuote([lineOf(twice)])?.discountTotal).toBe("14.50");

  const lines = ["a", "b", "c"].map((id) => lineOf(product(id, 1, {})));
  expect(computePolicyQuote(lines, fixed(1))?.items.map((item) => item.invoiceDiscount)).toEqual([
    "0.33",
    "0.34",
    "0.33",
  ]);
});

test("the store's tax applies to plain lines only beside a line with a policy", () => {
  const tax = { taxEnabled: true, taxPercentage: 17 };
  const plain = lineOf(product("plain", 100));
  const packTaxed = lineOf(
    product("cola", 50, { taxable: true, taxSchedule: "PACK_TAX", packSalesTax: "2.50" }),
    2,
  );
  expect(computeCartTotals([plain], null, tax).taxAmount).toBe(0);
  expect(computeCartTotals([plain, packTaxed], null, tax)).toMatchObject({ taxAmount: 22, grandTotal: 222 });
});

test.each([
  [{ discountLocked: true }, "a: discount is locked."],
  [{ maxSaleDiscountPercent: "4.99" }, "a: maximum sale discount exceeded."],
  [{ allowDue: false }, "a cannot be sold on credit."],
  [{ saleDiscountPercent: "96" }, "Invoice discount exceeds the remaining sale amount."],
  [{ colour: "red" }, "Unsupported item policy."],
  [{ retailPrice: 5 }, "Invalid item policy amount."],
  [{ packSalesTax: "1" }, "Invalid item tax schedule."],
  [{ saleDiscountPercent: "15", maxSaleDiscountPercent: "14" }, "Configured sequential discounts exceed"],
])("the policy %j stops a discounted credit sale", (itemPolicy, refusal) => {
  const line = { ...lineOf(product("a", 100)), details: { attributes: { itemPolicy } } };
  expect(() => computePolicyQuote([line], fixed(5), {}, true, "CREDIT")).toThrow(refusal);
});

test("a quote keeps its digest through sorted keys and wrapped texts", async () => {
  const suppliers = [{ supplierId: "s", priority: 1, rate: "1.00", days: 3 }];
  const quote = computePolicyQuote([lineOf(product("a", 99.99, { suppliers }), 3)]);
  const expectedPolicyQuote = await policyQuoteDigest(quote);
  const body = canonicalJson({ code: "ITEM_POLICY_QUOTE_REQUIRED", expectedPolicyQuote, quote });

  const found = findPolicyQuoteRequired(`API error 409: ${JSON.stringify({ message: body })}`);

  expect(await policyQuoteDigest(found?.quote)).toBe(expectedPolicyQuote);
});

test("money shows paisa unless it is a whole number", () => {
  expect([1250, 1250.5, "12", undefined].map(formatMoney)).toEqual([
    "Rs 1,250",
    "Rs 1,250.50",
    "Rs 12.00",
    "Rs 0.00",
  ]);
});
