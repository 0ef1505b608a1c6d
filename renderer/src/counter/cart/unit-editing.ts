import { errorText } from "../../bridge/errors";
import { sum } from "../../bridge/values";
import type { StockBatch } from "../../commands/catalog";
import {
  type Allocation,
  type CartLine,
  isExactPrice,
  packagingConfigOf,
  quantitiesByCode,
  selectRetailPackaging,
  selectStockUnits,
  stockUnitConfigOf,
  type UnitQuantities,
} from "../../pricing";

/** A line in the item details dialog. `retail` means packaging in place of stock units. */
export function startUnitEdit(line: CartLine, retail: boolean, unitsEnabled: boolean) {
  const config = unitsEnabled ? (retail ? packagingConfigOf : stockUnitConfigOf)(line) : undefined;
  const snapshot = retail ? line.retailPackagingSnapshot : line.stockUnitSnapshot;
  const changed = line.unitConfigChanged === true || snapshot?.version !== config?.version;
  const selections = retail ? line.packagingSelections : line.unitSelections;

  let quantities: UnitQuantities = {};
  if (!changed && selections) quantities = quantitiesByCode(selections);
  else if (!changed && config) quantities = { [config.baseUnit]: line.quantity };
  return { line, retail, config, snapshot, changed, quantities };
}

export type UnitEdit = ReturnType<typeof startUnitEdit>;

/** The line with these quantities, or why it can't be sold so. */
export function editedLine(edit: UnitEdit, quantities: UnitQuantities): { line: CartLine; problem: string } {
  try {
    const line = reselect(edit, quantities);
    const stock = line.inventoryQuantity;
    const tooMany = typeof stock === "number" && line.quantity > stock;
    return { line, problem: tooMany ? `Only ${stock} base units are available.` : "" };
  } catch (error) {
    return { line: edit.line, problem: errorText(error) || "Check the selected units." };
  }
}

function reselect({ line, retail, config, changed }: UnitEdit, quantities: UnitQuantities): CartLine {
  if (!config) {
    if (changed || line.details?.[retail ? "retailPackagingConfig" : "stockUnitConfig"]) {
      throw new Error("Supported unit configuration is unavailable. Sync and reopen this item.");
    }
    return line;
  }
  const pricing = retail ? undefined : config.pricing;
  const unitPrice = Number(pricing?.loosePrice ?? line.currentBasePrice ?? line.unitPrice);
  if (!isExactPrice(unitPrice)) {
    throw new Error("Base-unit price must have at most two decimals. Sync the product before continuing.");
  }
  const selection = (retail ? selectRetailPackaging : selectStockUnits)(config, quantities);
  if (pricing && line.discountAmount && !line.itemPolicySnapshot) {
    throw new Error("Pack pricing does not support item discounts. Use an invoice discount.");
  }
  return {
    ...line,
    ...selection,
    lineTotal: undefined,
    unitPrice,
    pricingBasis: "UNIT",
    unitConfigChanged: false,
  };
}

/** The units by batch id: those already chosen, else from the batches that expire first. */
export function proposeBatchUnits(line: CartLine, batches: StockBatch[]): Record<string, number> {
  if (line.batchAllocations?.length) {
    return Object.fromEntries(line.batchAllocations.map(({ batchId, quantity }) => [batchId, quantity]));
  }
  const units: Record<string, number> = {};
  let uncovered = line.quantity;
  for (const batch of batches.filter(({ sellable }) => sellable)) {
    units[batch.id] = Math.min(uncovered, batch.availableQty);
    uncovered -= units[batch.id];
  }
  return units;
}

/** The allocations, when they cover the quantity exactly from batches that can be sold. */
export function validAllocations(units: Record<string, number>, batches: StockBatch[], quantity: number) {
  const used = batches.filter((batch) => batch.sellable && units[batch.id] > 0);
  const allocations: Allocation[] = used.map((batch) => ({ batchId: batch.id, quantity: units[batch.id] }));
  const inStock = used.every((batch) => units[batch.id] <= batch.availableQty);
  return inStock && sum(allocations, (allocation) => allocation.quantity) === quantity
    ? allocations
    : undefined;
}
