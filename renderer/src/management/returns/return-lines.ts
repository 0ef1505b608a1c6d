import { optionalNumber, sum } from "../../bridge/values";
import { refuseUnless } from "../errors";
import { stockOf } from "../product";
import type { Product } from "../types";

export const RETURN_REASONS = [
  "Damaged stock",
  "Wrong items received",
  "Expired stock",
  "Vendor replacement",
];

export interface ReturnLine {
  product: Product;
  /** In base units, as is the cost, which is empty while unknown. */
  quantity: number;
  unitCost: number | "";
  batchId: string;
}

export interface ReturnDraft {
  vendorId: string;
  referenceNumber: string;
  reason: string;
  notes: string;
  lines: ReturnLine[];
}

export function withProduct(lines: ReturnLine[], product: Product): ReturnLine[] {
  const index = lines.findIndex((line) => line.product.id === product.id);
  if (index < 0)
    return [
      ...lines,
      { product, quantity: 1, unitCost: optionalNumber(product.costPrice) ?? "", batchId: "" },
    ];
  return lines.with(index, {
    ...lines[index],
    quantity: Math.max(1, Math.min(lines[index].quantity + 1, stockOf(product))),
  });
}

export const isReturnable = ({ product, quantity, unitCost }: ReturnLine) =>
  quantity >= 1 && quantity <= stockOf(product) && unitCost !== "" && unitCost >= 0;

/** None while any cost is unknown. */
export function costOf(lines: ReturnLine[]): number | undefined {
  return lines.some(({ unitCost }) => unitCost === "")
    ? undefined
    : sum(lines, ({ quantity, unitCost }) => quantity * Number(unitCost));
}

export function returnBody({ vendorId, referenceNumber, reason, notes, lines }: ReturnDraft) {
  refuseUnless(vendorId && lines.length > 0, "Vendor and at least one product are required.");
  refuseUnless(
    lines.every(isReturnable),
    "Check available stock and enter a verified purchase cost for each item.",
  );
  const items = lines.map(({ product: { id, stockUnitConfig: setup }, quantity, unitCost, batchId }) => ({
    productId: id,
    quantity,
    unitCost,
    ...(batchId && { batchId }),
    ...(setup && { unitSelections: [{ code: setup.baseUnit, quantity, version: setup.version }] }),
  }));
  return { vendorId, referenceNumber: referenceNumber.trim(), reason, notes: notes.trim(), items };
}
