import { type JsonObject, listOrEmpty, objectOrEmpty } from "../../bridge/values";
import { divRoundHalfUp, toMinor } from "../../pricing";
import { refuseUnless } from "../errors";
import { findUnit, MAX_QUANTITY, packageUnitCode, unitSetupOf } from "../product";
import type { Product } from "../types";

const WHOLE = 10_000n;

function minorOf(text: unknown, name: string): bigint {
  refuseUnless(
    typeof text === "string" && /^\d+(\.\d{1,2})?$/.test(text),
    `Invalid supplier ${name}. Correct the product supplier policy.`,
  );
  refuseUnless(Number(text) <= 9_999_999_999.99, `Supplier ${name} exceeds the supported limit.`);
  return toMinor(text);
}

function countOf(term: JsonObject, name: string): number {
  const value = term[name];
  refuseUnless(
    typeof value === "number" && Number.isSafeInteger(value) && value >= 0,
    `Invalid supplier ${name}. Correct the product supplier policy.`,
  );
  return value;
}

/** What the product's saved terms with this supplier make of a new line, in base units; none without terms. */
export function supplierTermsForReceiving(product: Product, supplierId: string) {
  const all = listOrEmpty(objectOrEmpty(product.attributes?.itemPolicy).suppliers).map(objectOrEmpty);
  const [term, duplicate] = all.filter((each) => supplierId && each.supplierId === supplierId);
  if (!term) return undefined;
  refuseUnless(!duplicate, "Duplicate supplier terms. Correct the product supplier policy before adding it.");

  const rate = minorOf(term.rate, "rate");
  const discount = minorOf(term.discountPercent, "discount");
  refuseUnless(discount <= WHOLE, "Supplier discount must be between 0 and 100%.");
  const [packages, bonus, days] = ["quantity", "bonus", "days"].map((name) => countOf(term, name));
  refuseUnless(
    bonus === 0 || packages > 0,
    "Supplier paid quantity must be greater than zero when bonus packages are offered. Correct the product supplier policy.",
  );

  const setup = unitSetupOf(product);
  const unitCode = packageUnitCode(product);
  const factor = setup ? (findUnit(setup, unitCode)?.factor ?? 0) : 1;
  refuseUnless(
    Number.isInteger(factor) && factor >= 1,
    "Confirm the saved pricing unit before applying supplier terms.",
  );
  const netRate = divRoundHalfUp(rate * (WHOLE - discount), WHOLE);
  refuseUnless(
    product.retailPackagingConfig || netRate % BigInt(factor) === 0n,
    "Supplier package rate cannot be posted exactly with the current two-decimal base-unit cost API. Confirm a representable net rate or use a supported package receiving flow.",
  );
  const quantity = (packages || 1) * factor;
  const bonusQuantity = bonus * factor;
  refuseUnless(
    quantity + bonusQuantity <= MAX_QUANTITY,
    "Supplier default quantity exceeds the supported stock limit.",
  );
  return {
    unitCode,
    quantity,
    bonusQuantity,
    unitCost: Number(netRate) / (100 * factor),
    discountPercent: Number(discount) / 100,
    days,
  };
}
