// What the pharmacy editor holds, and the prices and unit setup that follow from it.
import { numberOrZero, textOrEmpty } from "../../bridge/values";
import { refuseUnless } from "../errors";
import { normalizeItemPolicy } from "../item-policy";
import {
  attribute,
  findUnit,
  isWholeQuantity,
  largestUnit,
  mediaOf,
  PIECE_UNITS,
  packageUnitCode,
  unitSetupOf,
} from "../product";
import type { Product, UnitSetup } from "../types";
import {
  baseUnitOf,
  draftSetup,
  entryPolicyOf,
  isLooseCapable,
  ladderOf,
  priceStockUnitSetup,
} from "./unit-setup";

export type MedicineDraft = ReturnType<typeof openMedicineDraft>;

const SAVED_STOCK_UNIT: UnitSetup = {
  baseUnit: "PIECE",
  units: [{ code: "PIECE", label: "Saved stock unit", factor: 1 }],
};

/** The base units in the unit whose prices the editor shows. */
export function priceFactorOf(product: Product | undefined): number {
  return findUnit(unitSetupOf(product), packageUnitCode(product))?.factor ?? 1;
}

export function piecesOf(product: Product | undefined): string {
  const setup = unitSetupOf(product);
  return attribute(product, "piecesPerPack") || String(setup ? largestUnit(setup).factor : 1);
}

export function sellsLoose(product: Product): boolean {
  const setup = unitSetupOf(product);
  return setup?.entryPolicy?.looseSaleAllowed ?? PIECE_UNITS.includes(setup?.baseUnit ?? "");
}

export function openMedicineDraft(product: Product | undefined, name: string) {
  const pricing = unitSetupOf(product)?.pricing;
  const perPack = (price: unknown) =>
    textOrEmpty(price) && (numberOrZero(price) * priceFactorOf(product)).toFixed(2);
  return {
    name,
    pieces: piecesOf(product),
    purchasePrice: perPack(product?.costPrice),
    salesPrice: pricing?.packPrice ?? perPack(product?.regularPrice),
    loosePrice: pricing?.loosePrice ?? textOrEmpty(product?.regularPrice),
    policy: normalizeItemPolicy(product?.attributes?.itemPolicy, attribute(product, "preferredSupplierId")),
    categoryId: product?.category?.id ?? "",
    brand: product?.brand ?? "",
    manufacturer: attribute(product, "manufacturer"),
    alias: attribute(product, "alias"),
    shelf: attribute(product, "legacyClass"),
    location: attribute(product, "location") || attribute(product, "rackLocation"),
    genericName: attribute(product, "genericName"),
    strength: attribute(product, "strength"),
    form: attribute(product, "dosageForm"),
    looseSale: product ? sellsLoose(product) : true,
    prescriptionRequired: product?.attributes?.prescriptionRequired === true,
    controlledDrug: product?.attributes?.controlledDrug === true,
    visibility: product?.visibilityChannel ?? "NONE",
    pictures: mediaOf(product),
    /** What the stock of a product without a setup was counted in. */
    recordedUnit: "",
  };
}

export const isLoose = ({ form, looseSale }: Pick<MedicineDraft, "form" | "looseSale">) =>
  isLooseCapable(form) && looseSale;

function priceIn(setup: UnitSetup, priceUnit: string, price: string, cost?: string) {
  return priceStockUnitSetup(setup, { quantity: "0", quantityUnit: setup.baseUnit, price, priceUnit, cost });
}

export function priceNewMedicine(draft: MedicineDraft) {
  refuseUnless(draft.form, "Choose Form in Basic Details.");
  refuseUnless(
    /^\d+$/.test(draft.pieces) && isWholeQuantity(Number(draft.pieces), 1),
    "Pieces In Packing must be a supported whole number greater than zero.",
  );
  const loose = isLoose(draft);
  const { ladder, priceUnit } = ladderOf(baseUnitOf(draft.form, loose), loose, Number(draft.pieces));
  const { regularPrice, costPrice, pricing } = priceIn(
    ladder,
    priceUnit,
    draft.salesPrice,
    draft.purchasePrice,
  );
  return { regularPrice, costPrice, setup: draftSetup(ladder, loose, pricing) };
}

export function priceExistingMedicine(product: Product, draft: MedicineDraft) {
  const stored = unitSetupOf(product);
  const units = stored ?? SAVED_STOCK_UNIT;
  const priced = priceIn(
    units,
    packageUnitCode(product) ?? units.baseUnit,
    draft.salesPrice,
    draft.purchasePrice,
  );
  const { regularPrice } =
    stored?.pricing?.mode === "MANUAL" ? priceIn(units, units.baseUnit, draft.loosePrice) : priced;
  const setup = product.stockUnitConfig ? { ...product.stockUnitConfig } : undefined;
  if (setup && (setup.entryPolicy || PIECE_UNITS.includes(setup.baseUnit)))
    setup.entryPolicy = entryPolicyOf(setup, isLoose(draft));
  if (setup?.pricing && priced.pricing)
    setup.pricing = { ...setup.pricing, packPrice: priced.pricing.packPrice, loosePrice: regularPrice };
  return { regularPrice, costPrice: priced.costPrice, setup };
}

/** Whether saving would change what the stock is counted in, which must be reviewed. */
export function needsUnitCorrection(product: Product, draft: MedicineDraft): boolean {
  if (product.retailPackagingConfig) return false;
  const stored = openMedicineDraft(product, product.name);
  const setup = product.stockUnitConfig;
  // Pieces stay pieces whether or not they are sold loose.
  const countedInPieces = setup?.baseUnit === draft.form.toUpperCase() && isLooseCapable(draft.form);
  const medicineChanged =
    Boolean(setup) && (draft.strength.trim() !== stored.strength || draft.form !== stored.form);
  return (
    medicineChanged ||
    Number(draft.pieces) !== Number(stored.pieces) ||
    (isLoose(draft) !== stored.looseSale && !countedInPieces)
  );
}
