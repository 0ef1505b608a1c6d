import { expect, test } from "vitest";
import { lineOf, product, TABLETS } from "../testing/products";
import {
  lineAmount,
  parseStockUnitConfig,
  selectStockUnits,
  setLineQuantity,
  unitSelectionText,
  verifyUnitPricing,
} from ".";

const line = { ...lineOf(product("para", 10)), ...selectStockUnits(TABLETS, { PACK: 2, TAB: 3 }) };

test.each([
  ["an upper-case version", { version: "A".repeat(64) }],
  ["two units of one", { units: [...TABLETS.units, { code: "PILL", label: "Pill", factor: 1 }] }],
  ["a base unit that is a pack", { baseUnit: "PACK" }],
  ["a loose unit priced as the pack", { pricing: { ...TABLETS.pricing, priceUnit: "TAB" } }],
  ["a price that is a number", { pricing: { ...TABLETS.pricing, packPrice: 95 } }],
])("a configuration with %s is not usable", (_, change) => {
  expect(parseStockUnitConfig({ ...TABLETS, ...change })).toBeUndefined();
});

test.each([
  [23, "2 Pack + 3 Tablet (23 Tablet)", 220],
  [21, "2 Pack + 1 Tablet (21 Tablet)", 200],
  [20, "2 Pack (20 Tablet)", 190],
  [19, "19 Tablet", 190],
])("packs and loose units changed to %i are %s", (quantity, text, amount) => {
  const changed = setLineQuantity(line, quantity);
  expect([unitSelectionText(changed), lineAmount(changed)]).toEqual([text, amount]);
  verifyUnitPricing(changed, TABLETS);
});

test("a line priced under another configuration is refused", () => {
  const pricing = TABLETS.pricing && { ...TABLETS.pricing, packPrice: "95.01" };
  expect(() => verifyUnitPricing(line, { ...TABLETS, pricing })).toThrow("UNIT_PRICE_CONFIRMATION_REQUIRED");
  expect(() => verifyUnitPricing(line, { ...TABLETS, version: "b".repeat(64) })).toThrow("version changed");
  expect(() => selectStockUnits(TABLETS, { PACK: 1.5 })).toThrow("whole quantity");
  expect(() => selectStockUnits(TABLETS, { PACK: 2 ** 30 })).toThrow("too large");
});
