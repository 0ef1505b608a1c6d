import { sameJson, sum } from "../bridge/values";
import { parseItemPolicy, refuseBlockedItem } from "./item-policy";
import { isPharmacyItem, productDisplayName, saleUnitPrice } from "./products";
import {
  packagingConfigOf,
  selectRetailPackaging,
  selectStockUnits,
  setLineQuantity,
  stockUnitConfigOf,
} from "./stock-units";
import type { CartLine, CounterProduct, ProductMetadata } from "./types";

export function findLine<T extends CartLine>(lines: T[], productId: string): T | undefined {
  return lines.find((line) => line.productId === productId);
}

export function replaceLine(lines: CartLine[], next: CartLine): CartLine[] {
  return lines.map((line) => (line.productId === next.productId ? next : line));
}

export function removeLine(lines: CartLine[], productId: string): CartLine[] {
  return lines.filter((line) => line.productId !== productId);
}

export function quantityInCart(lines: CartLine[], productId: string): number {
  return sum(lines, (line) => (line.productId === productId ? line.quantity : 0));
}

export function remainingStock(product: CounterProduct, lines: CartLine[]): number {
  return Math.max(0, product.stock - quantityInCart(lines, product.id));
}

export function hasChosenBatches(line: CartLine | undefined): boolean {
  return Boolean(line?.batchAllocations?.length);
}

/** One more base unit of the product. A line whose batches were chosen stays as it is. */
export function addProductLine(lines: CartLine[], product: CounterProduct): CartLine[] {
  refuseBlockedItem(product.name, parseItemPolicy(product));
  const line = findLine(lines, product.id);
  if (!line) return [...lines, newLine(product)];
  return hasChosenBatches(line) ? lines : replaceLine(lines, setLineQuantity(line, line.quantity + 1));
}

function newLine(product: CounterProduct): CartLine {
  const policy = parseItemPolicy(product);
  const unitPrice = saleUnitPrice(product);
  return {
    productId: product.id,
    name: productDisplayName(product),
    sku: product.sku,
    barcode: product.barcode,
    quantity: 1,
    unitPrice,
    ...(policy && { itemPolicySnapshot: policy, itemPolicyBasePrice: unitPrice }),
    inventoryQuantity: product.stock,
    pharmacy: product.pharmacy,
    details: product.details,
    discountAmount: 0,
    ...oneBaseUnit(product),
  };
}

function oneBaseUnit(product: CounterProduct): Partial<CartLine> {
  if (isPharmacyItem(product)) {
    const units = stockUnitConfigOf(product);
    if (!units) return { pricingBasis: "UNKNOWN" };
    return { pricingBasis: "UNIT", ...selectStockUnits(units, { [units.baseUnit]: 1 }) };
  }
  const packaging = product.retailPackagingEnabled ? packagingConfigOf(product) : undefined;
  return packaging ? selectRetailPackaging(packaging, { [packaging.baseUnit]: 1 }) : {};
}

/** Sets a whole quantity of at most `maximum`; nothing left removes the line. */
export function setCartQuantity(
  lines: CartLine[],
  productId: string,
  quantity: number,
  maximum?: number | null,
) {
  const allowed = Math.min(Math.trunc(quantity) || 0, maximum ?? Number.POSITIVE_INFINITY);
  if (allowed <= 0) return removeLine(lines, productId);
  return lines.map((line) => (line.productId === productId ? setLineQuantity(line, allowed) : line));
}

/** The line with the product's current details, marked when they no longer fit its price. */
export function refreshLineMetadata(line: CartLine, row: ProductMetadata): CartLine {
  const units = stockUnitConfigOf(row);
  const packaging = packagingConfigOf(row);
  return {
    ...line,
    details: row.details,
    pricingBasis: line.pricingBasis ?? (line.stockUnitSnapshot ? "UNIT" : "UNKNOWN"),
    unitConfigChanged:
      !sameJson(parseItemPolicy(line), parseItemPolicy(row)) ||
      line.stockUnitSnapshot?.version !== units?.version ||
      line.retailPackagingSnapshot?.version !== packaging?.version,
    currentBasePrice: units || packaging ? (row.salePrice ?? undefined) : undefined,
  };
}
