// Changing the unit in which an existing medicine is counted converts its stock and its prices.
import { textOrEmpty } from "../../bridge/values";
import { divRoundHalfUp, minorToMoneyText } from "../../pricing";
import { refuseUnless } from "../errors";
import { MAX_QUANTITY, PIECE_UNITS, stockOf, thresholdOf } from "../product";
import type { Product, UnitSetup } from "../types";
import { isLoose, type MedicineDraft, piecesOf, priceFactorOf } from "./draft";
import {
  baseUnitOf,
  draftSetup,
  entryPolicyOf,
  ladderOf,
  priceStockUnitSetup,
  priceToMinor,
} from "./unit-setup";

export type UnitCorrection = ReturnType<typeof buildUnitCorrection>;

const isCount = (value: number) => Number.isInteger(value) && value >= 1;

/** The setup that a product without one was in effect kept in. */
function legacyUnitConfig(product: Product, recordedUnit: string): UnitSetup | undefined {
  if (!["PACK", ...PIECE_UNITS].includes(recordedUnit)) return undefined;
  const pieces = Number(piecesOf(product));
  refuseUnless(isCount(pieces), "Verify the original Pieces In Packing before conversion.");
  const loose = recordedUnit !== "PACK";
  const { ladder } = ladderOf(recordedUnit, loose, pieces);
  return { ...ladder, version: "legacy", entryPolicy: entryPolicyOf(ladder, loose) };
}

function convertPrice(text: string, times: number, over: number): string {
  if (!text) return "";
  const minor = priceToMinor(text, "Enter a valid price with up to two decimals.");
  return minorToMoneyText(divRoundHalfUp(minor * BigInt(times), BigInt(over)));
}

export function buildUnitCorrection(product: Product, draft: MedicineDraft) {
  const old = product.stockUnitConfig ?? legacyUnitConfig(product, draft.recordedUnit);
  refuseUnless(
    old,
    "Select whether existing stock and prices are per sealed pack or loose piece, then save again.",
  );
  const pieces = Number(draft.pieces);
  refuseUnless(isCount(pieces), "Pieces In Packing must be a positive whole number.");
  refuseUnless(draft.form, "Select Form.");

  // Stock counted in tablets is loose stock, even while loose sale is off.
  const wasLoose = PIECE_UNITS.includes(old.baseUnit) || old.entryPolicy?.looseSaleAllowed === true;
  const loose = isLoose(draft);
  const times = loose && !wasLoose ? pieces : 1;
  const over = wasLoose && !loose ? pieces : 1;
  const quantity = (stockOf(product) * times) / over;
  refuseUnless(
    Number.isInteger(quantity),
    "There are loose pieces left over. Enter a verified physical stock count through Review packing before converting to sealed packs.",
  );
  refuseUnless(quantity <= MAX_QUANTITY, "Converted stock exceeds the supported limit.");

  const oldUnitsPerPack = wasLoose ? Number(piecesOf(product)) : 1;
  const { ladder, priceUnit } = ladderOf(baseUnitOf(draft.form, loose), loose, pieces);
  const { regularPrice, costPrice, pricing } = priceStockUnitSetup(ladder, {
    quantity: String(quantity),
    quantityUnit: ladder.baseUnit,
    priceUnit,
    price: convertPrice(draft.salesPrice, oldUnitsPerPack, priceFactorOf(product)),
    cost: convertPrice(draft.purchasePrice, oldUnitsPerPack, priceFactorOf(product)),
  });
  return {
    definition: draftSetup(ladder, loose, pricing),
    ...{ quantity, regularPrice, costPrice },
    salePrice: convertPrice(textOrEmpty(product.salePrice), oldUnitsPerPack, loose ? pieces : 1) || null,
    lowStockThreshold: Math.ceil((thresholdOf(product) * times) / over),
    reason: "Correct medicine Form / Loose Sale from product editor",
    dosageForm: draft.form,
    strength: draft.strength.trim() || undefined,
    piecesPerPack: pieces,
    previousStockUnit: old.baseUnit,
    previousPriceUnit: old.baseUnit,
  };
}
