import { isObject, sum } from "../bridge/values";
import { isMoneyText, minorToMoneyText, moneyTextToMinor, sumMinor } from "./money";
import type {
  CartLine,
  Described,
  SalePricing,
  StockUnit,
  StockUnitConfig,
  StockUnitSnapshot,
} from "./types";

export type UnitQuantities = Record<string, number>;

const MAX_QUANTITY = 2_147_483_647;

function isWholeQuantity(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 1;
}

function isStockUnit(unit: unknown): unit is StockUnit {
  if (!isObject(unit)) return false;
  const { code, label, factor } = unit;
  const validCode = typeof code === "string" && /^[A-Z][A-Z0-9_]{0,23}$/.test(code);
  const validLabel = typeof label === "string" && label.trim() !== "" && label.length <= 40;
  return validCode && validLabel && isWholeQuantity(factor) && factor <= MAX_QUANTITY;
}

function isUnitPricing(pricing: unknown, units: StockUnit[]): boolean {
  return (
    isObject(pricing) &&
    (pricing.mode === "AUTO" || pricing.mode === "MANUAL") &&
    units.some((unit) => unit.code === pricing.priceUnit && unit.factor > 1) &&
    isMoneyText(pricing.packPrice) &&
    isMoneyText(pricing.loosePrice)
  );
}

/** The value itself when it is a usable configuration. Never throws. */
export function parseStockUnitConfig(value: unknown): StockUnitConfig | undefined {
  if (!isObject(value) || typeof value.version !== "string" || !/^[a-f0-9]{64}$/.test(value.version)) return;
  const { units, baseUnit, pricing } = value;
  if (!Array.isArray(units) || units.length > 8 || !units.every(isStockUnit)) return;
  if (new Set(units.map((unit) => unit.code)).size !== units.length) return;
  const singles = units.filter((unit) => unit.factor === 1);
  if (singles.length !== 1 || singles[0].code !== baseUnit) return;
  if (pricing != null && !isUnitPricing(pricing, units)) return;
  return value as unknown as StockUnitConfig;
}

export function stockUnitConfigOf(item: Described): StockUnitConfig | undefined {
  return parseStockUnitConfig(item.details?.stockUnitConfig);
}

export function packagingConfigOf(item: Described): StockUnitConfig | undefined {
  return parseStockUnitConfig(item.details?.retailPackagingConfig);
}

export function quantitiesByCode(selections: { code: string; quantity: number }[] = []): UnitQuantities {
  return Object.fromEntries(selections.map(({ code, quantity }) => [code, quantity]));
}

/** The fields of a cart line that sells these quantities of each unit. */
export function selectStockUnits(config: StockUnitConfig, quantities: UnitQuantities) {
  const { version, baseUnit, units, pricing } = config;
  if (Object.keys(quantities).some((code) => !units.some((unit) => unit.code === code))) {
    throw new Error("Unknown stock unit. Refresh this item.");
  }
  const selections = units
    .map((unit) => ({ ...unit, quantity: quantities[unit.code] ?? 0 }))
    .filter((unit) => unit.quantity !== 0);
  if (selections.length === 0 || !selections.every((unit) => isWholeQuantity(unit.quantity))) {
    throw new Error("Enter a whole quantity for the selected units.");
  }
  const baseQuantity = sum(selections, (unit) => unit.quantity * unit.factor);
  if (baseQuantity > MAX_QUANTITY) throw new Error("Selected quantity is too large.");

  const salePricing = pricing ? priceSelections(pricing, selections) : undefined;
  const stockUnitSnapshot: StockUnitSnapshot = {
    version,
    baseUnit,
    units,
    ...(pricing && { pricing }),
    baseQuantity,
    selections,
    ...(salePricing && { salePricing }),
  };
  return {
    quantity: baseQuantity,
    unitSelections: selections.map(({ code, quantity }) => ({ code, quantity, version })),
    stockUnitSnapshot,
    expectedUnitSubtotal: salePricing?.subtotal,
  };
}

function priceSelections(
  pricing: NonNullable<StockUnitConfig["pricing"]>,
  selections: StockUnitSnapshot["selections"],
): SalePricing {
  const amounts = selections.map(({ code, factor, quantity }) => {
    const price =
      code === pricing.priceUnit
        ? moneyTextToMinor(pricing.packPrice)
        : moneyTextToMinor(pricing.loosePrice) * BigInt(factor);
    return price * BigInt(quantity);
  });
  const buckets = selections.map(({ code, factor, quantity }, index) => ({
    code,
    baseQuantity: quantity * factor,
    amount: minorToMoneyText(amounts[index]),
  }));
  return { version: 1, subtotal: minorToMoneyText(sumMinor(amounts)), buckets };
}

export function selectRetailPackaging(config: StockUnitConfig, quantities: UnitQuantities) {
  if (config.pricing)
    throw new Error("Independent package pricing is supported only by the pharmacy contract.");
  const { quantity, unitSelections, stockUnitSnapshot } = selectStockUnits(config, quantities);
  return { quantity, packagingSelections: unitSelections, retailPackagingSnapshot: stockUnitSnapshot };
}

/** The difference goes to the loose units; when they don't cover it, everything becomes loose. */
export function setLineQuantity(line: CartLine, quantity: number): CartLine {
  const adjusted = ({ baseUnit, selections }: StockUnitSnapshot): UnitQuantities => {
    const chosen = quantitiesByCode(selections);
    const loose = (chosen[baseUnit] ?? 0) + quantity - line.quantity;
    return loose >= 0 ? { ...chosen, [baseUnit]: loose } : { [baseUnit]: quantity };
  };

  const { retailPackagingSnapshot: packaging, stockUnitSnapshot: units } = line;
  if (packaging) {
    if (!parseStockUnitConfig(packaging))
      throw new Error("Saved retail packaging is invalid. Review this item.");
    return { ...line, ...selectRetailPackaging(packaging, adjusted(packaging)) };
  }
  if (!units || !parseStockUnitConfig(units)) return { ...line, quantity };
  return { ...line, ...selectStockUnits(units, adjusted(units)), lineTotal: undefined };
}

/** JSON text with sorted keys, to compare values that went through the native side. */
export function canonicalJson(value: unknown): string {
  return JSON.stringify(value, (_key, entry) =>
    isObject(entry) ? Object.fromEntries(Object.entries(entry).sort(([a], [b]) => (a < b ? -1 : 1))) : entry,
  );
}

/** Throws unless the line is priced exactly as the product's current configuration would price it. */
export function verifyUnitPricing(line: CartLine, config: StockUnitConfig) {
  if (!config.pricing) return;
  const selections = line.unitSelections ?? [];
  if (selections.length === 0 || selections.some((selection) => selection.version !== config.version)) {
    throw new Error("Stock unit version changed. Sync and reselect quantities.");
  }
  const quantities = quantitiesByCode(selections);
  const expected = selectStockUnits(config, quantities);
  const agrees =
    Object.keys(quantities).length === selections.length &&
    line.quantity === expected.quantity &&
    line.expectedUnitSubtotal === expected.expectedUnitSubtotal &&
    canonicalJson(line.stockUnitSnapshot) === canonicalJson(expected.stockUnitSnapshot) &&
    (line.lineTotal == null || Number(line.lineTotal) === Number(expected.expectedUnitSubtotal)) &&
    line.unitPrice === Number(config.pricing.loosePrice) &&
    line.discountAmount === 0;
  if (!agrees) {
    throw new Error("UNIT_PRICE_CONFIRMATION_REQUIRED: Refresh item details and review the exact subtotal.");
  }
}

export function isUnitPriced(line: CartLine): boolean {
  return Boolean(line.stockUnitSnapshot?.salePricing);
}

/** What the line costs before discounts and tax. */
export function lineAmount(line: CartLine): number {
  const pricing = line.stockUnitSnapshot?.salePricing;
  return pricing ? Number(line.lineTotal ?? pricing.subtotal) : line.unitPrice * line.quantity;
}
