// The units in which a medicine is stocked, and its prices in them.
import { divRoundHalfUp, minorToMoneyText } from "../../pricing";
import { refuseUnless } from "../errors";
import { capitalize } from "../format";
import { findUnit, isWholeQuantity, MAX_QUANTITY } from "../product";
import type { PackPricing, UnitSetup } from "../types";

export const MEDICINE_FORMS = [
  "Tablet",
  "Capsule",
  "Sachet",
  "Syrup",
  "Suspension",
  "Drops",
  "Injection",
  "Cream",
  "Ointment",
  "Gel",
  "Inhaler",
  "Other",
];

export const isLooseCapable = (form: string) => ["Tablet", "Capsule", "Sachet"].includes(form);
export const isBottled = (form: string) => ["Syrup", "Suspension", "Drops"].includes(form);

export function priceToMinor(
  text: string,
  invalid = "Enter a non-negative price with at most two decimals.",
): bigint {
  const [, whole, decimals = ""] = /^(\d+)(?:\.(\d{1,2}))?$/.exec(text.trim()) ?? [];
  refuseUnless(whole, invalid);
  const minor = BigInt(whole + decimals.padEnd(2, "0"));
  refuseUnless(minor <= 999_999_999_999n, "Price exceeds the supported limit.");
  return minor;
}

export function buildUnitLadder(
  baseUnit: string,
  packages: { code: string; count: number; contains: string }[],
): UnitSetup {
  refuseUnless(baseUnit, "Select the smallest unit you sell.");
  const ladder = { baseUnit, units: [{ code: baseUnit, label: capitalize(baseUnit), factor: 1 }] };
  for (const { code, count, contains } of packages) {
    const contained = findUnit(ladder, contains);
    refuseUnless(
      code && !findUnit(ladder, code) && contained && Number.isInteger(count) && count >= 1,
      "Each package needs a unique unit and a whole contents quantity.",
    );
    const factor = count * contained.factor;
    refuseUnless(
      isWholeQuantity(factor, 2),
      "Package size must contain at least 2 base units and remain within the stock limit.",
    );
    ladder.units.push({ code, label: capitalize(code), factor });
  }
  return ladder;
}

/** Loose pieces with a pack above them, or one sealed unit. Prices are entered for `priceUnit`. */
export function ladderOf(baseUnit: string, loose: boolean, pieces: number) {
  const hasPack = loose && pieces > 1;
  const ladder = buildUnitLadder(
    baseUnit,
    hasPack ? [{ code: "PACK", count: pieces, contains: baseUnit }] : [],
  );
  return { ladder, priceUnit: hasPack ? "PACK" : baseUnit };
}

export function baseUnitOf(form: string, loose: boolean): string {
  if (isLooseCapable(form)) return loose ? form.toUpperCase() : "PACK";
  return isBottled(form) ? "BOTTLE" : "PIECE";
}

export interface SetupPrices {
  quantity: string;
  quantityUnit: string;
  price: string;
  priceUnit: string;
  /** For the price unit too; empty when unknown. */
  cost?: string;
  sale?: string;
}

/** The quantity and the prices of one base unit; a pack's own price is kept exactly in `pricing`. */
export function priceStockUnitSetup(
  setup: UnitSetup,
  { quantity, quantityUnit, price, priceUnit, cost, sale }: SetupPrices,
) {
  const factorOf = (code: string) => {
    const factor = findUnit(setup, code)?.factor ?? 0;
    refuseUnless(Number.isInteger(factor) && factor >= 1, "Select a configured unit.");
    return factor;
  };
  refuseUnless(/^\d+$/.test(quantity), "Stock quantity must be a whole number.");
  const baseQuantity = Number(quantity) * factorOf(quantityUnit);
  refuseUnless(baseQuantity <= MAX_QUANTITY, "Stock exceeds the supported limit.");

  const factor = factorOf(priceUnit);
  const perBaseUnit = (text: string) => minorToMoneyText(divRoundHalfUp(priceToMinor(text), BigInt(factor)));
  const regularPrice = perBaseUnit(price);
  refuseUnless(!sale || factor === 1, "Clear the optional sale price before using exact package pricing.");
  const pricing: PackPricing = {
    mode: "AUTO",
    priceUnit,
    packPrice: minorToMoneyText(priceToMinor(price)),
    loosePrice: regularPrice,
  };
  return {
    quantity: baseQuantity,
    regularPrice,
    costPrice: cost ? perBaseUnit(cost) : null,
    salePrice: sale ? perBaseUnit(sale) : null,
    pricing: factor > 1 ? pricing : undefined,
  };
}

export function entryPolicyOf({ units, pricing }: UnitSetup, looseSaleAllowed: boolean) {
  return {
    looseSaleAllowed,
    largerPackages: units.length > 1,
    priceBasis: pricing ? "PACKAGE" : "BASE_UNIT",
  };
}

/** A setup that the cloud has not given a version yet. */
export function draftSetup(ladder: UnitSetup, loose: boolean, pricing: PackPricing | undefined): UnitSetup {
  const priced = { ...ladder, pricing };
  return {
    ...priced,
    version: "draft",
    requiresExplicitSelections: true,
    entryPolicy: entryPolicyOf(priced, loose),
  };
}
