// How the cloud prices the lines of a sale and shares the amount paid among them.
import { randomUUID } from "node:crypto";
import { requireAmount, requireInteger, requireProduct, requireText } from "../checks";
import { refuse } from "../router";
import type { CloudState, Document } from "../state";
import { minorMoney, minorUnits } from "../values";

export interface SaleLine {
  id: string;
  productId: string;
  quantity: number;
  lineTotal: string;
  /** The line's share of the grand total. */
  paidMinor: number;
  itemPolicyPricing: Document | null;
  stockUnitSnapshot: Document | null;
  retailPackagingSnapshot: Document | null;
  batchAllocations: { batchId: string; quantity: number }[] | null;
}

/** `amount * part / whole`, rounded half up. */
export const shareOf = (amount: number, part: number, whole: number) =>
  whole === 0 ? 0 : Number((BigInt(amount) * BigInt(part) + BigInt(whole) / 2n) / BigInt(whole));

// Counters send only their selections; the snapshot is made from the cloud's own configuration.
function unitSnapshot(config: Document | undefined, chosen: Document[] | undefined, baseQuantity: number) {
  if (!chosen) return null;
  if (!config || chosen.some(({ version }) => version !== config.version)) {
    refuse(409, "Stock unit version changed");
  }
  const { version, baseUnit, units, pricing } = config;
  const selections = chosen.map(({ code, quantity }) => ({
    ...(units.find((unit: Document) => unit.code === code) ?? refuse(400, "Unknown selected unit")),
    quantity,
  }));
  const snapshot: Document = { version, baseUnit, units, baseQuantity, selections };
  if (pricing) {
    const priceOf = ({ code, factor }: Document) =>
      code === pricing.priceUnit ? minorUnits(pricing.packPrice) : minorUnits(pricing.loosePrice) * factor;
    const subtotal = selections.reduce((sum, unit) => sum + priceOf(unit) * unit.quantity, 0);
    snapshot.salePricing = { version: 1, subtotal: minorMoney(subtotal) };
  }
  return snapshot;
}

function priceLine(state: CloudState, item: Document): SaleLine {
  const product = requireProduct(state, requireText(item, "productId"));
  const quantity = requireInteger(item, "quantity", 1);
  const stockUnitSnapshot = unitSnapshot(product.stockUnitConfig, item.unitSelections, quantity);
  const policy = item.itemPolicyPricing ?? null;
  const gross = minorUnits(
    stockUnitSnapshot?.salePricing?.subtotal ?? quantity * requireAmount(item, "unitPrice"),
  );
  const discount = minorUnits(policy?.itemDiscount ?? quantity * (item.discountAmount ?? 0));
  const total = Math.max(gross - discount, 0);
  return {
    id: randomUUID(),
    productId: product.id,
    quantity,
    lineTotal: minorMoney(total),
    paidMinor: policy ? total - minorUnits(policy.invoiceDiscount) + minorUnits(policy.tax) : 0,
    itemPolicyPricing: policy,
    stockUnitSnapshot,
    retailPackagingSnapshot: unitSnapshot(product.retailPackagingConfig, item.packagingSelections, quantity),
    batchAllocations: item.batchAllocations ?? null,
  };
}

/** Policy lines carry their own paid amount; the others share the rest, rounded cumulatively by product id. */
export function priceSaleLines(state: CloudState, items: Document[], grandTotalMinor: number) {
  const lines = items.map((item) => priceLine(state, item));
  const rest = grandTotalMinor - lines.reduce((sum, line) => sum + line.paidMinor, 0);
  const plain = lines.filter((line) => !line.itemPolicyPricing);
  const whole = plain.reduce((sum, line) => sum + minorUnits(line.lineTotal), 0);
  let before = 0;
  for (const line of plain.sort((a, b) => (a.productId < b.productId ? -1 : 1))) {
    const through = before + minorUnits(line.lineTotal);
    line.paidMinor = shareOf(rest, through, whole) - shareOf(rest, before, whole);
    before = through;
  }
  return lines;
}
