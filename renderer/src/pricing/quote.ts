import { parseItemPolicy, policyPackFactor, refuseBlockedItem } from "./item-policy";
import { divRoundHalfUp, minorToMoneyText, sumMinor, toMinor } from "./money";
import { lineAmount, stockUnitConfigOf } from "./stock-units";
import type { CartLine, ItemPolicy, PaymentMethod, PolicyQuote, SaleDiscount, StoreTax } from "./types";

/** One hundred percent, in hundredths of a percent. */
const WHOLE = 10_000n;

/** A line's amounts in paisa. `share` is its part of the invoice discount. */
interface PricedLine {
  line: CartLine;
  policy: ItemPolicy | undefined;
  gross: bigint;
  itemDiscount: bigint;
  share: bigint;
  tax: bigint;
}

/**
 * Prices a cart exactly as the native side and the cloud check it. Gives nothing when no line has an
 * item policy. With `enforce`, throws when a policy forbids the sale.
 */
export function computePolicyQuote(
  lines: CartLine[],
  discount?: SaleDiscount | null,
  storeTax: StoreTax = {},
  enforce = false,
  paymentMethod: PaymentMethod = "CASH",
): PolicyQuote | undefined {
  const policies = lines.map(parseItemPolicy);
  if (!policies.some(Boolean)) return undefined;

  const priced = lines.map((line, index) => priceLine(line, policies[index]));
  spreadInvoiceDiscount(priced, discount);
  for (const entry of priced) {
    if (entry.policy && enforce) enforcePolicy(entry, entry.policy, paymentMethod);
    if (!entry.policy && storeTax.taxEnabled === true) {
      entry.tax = storeTaxOf(entry.gross - entry.itemDiscount - entry.share, storeTax);
    }
  }
  return quoteOf(priced);
}

/** The store's tax on what a line comes to after its discounts, in paisa. */
export function storeTaxOf(net: bigint, storeTax: StoreTax): bigint {
  return storeTax.taxEnabled === true ? percentOf(net, storeTax.taxPercentage ?? "0") : 0n;
}

function percentOf(amount: bigint, percent: number | string): bigint {
  return divRoundHalfUp(amount * toMinor(percent), WHOLE);
}

function priceLine(line: CartLine, policy: ItemPolicy | undefined): PricedLine {
  const gross = toMinor(lineAmount(line));
  const itemDiscount = policy ? policyDiscount(gross, policy) : toMinor(line.discountAmount * line.quantity);
  if (itemDiscount < 0n || itemDiscount > gross) throw new Error(`${line.name}: invalid item discount.`);
  return { line, policy, gross, itemDiscount, share: 0n, tax: policy ? packTax(line, policy) : 0n };
}

function policyDiscount(gross: bigint, policy: ItemPolicy): bigint {
  const kept =
    (WHOLE - toMinor(policy.saleDiscountPercent)) * (WHOLE - toMinor(policy.secondaryDiscountPercent));
  return divRoundHalfUp(gross * (WHOLE * WHOLE - kept), WHOLE * WHOLE);
}

function packTax(line: CartLine, policy: ItemPolicy): bigint {
  if (policy.taxSchedule !== "PACK_TAX") return 0n;
  const perPack = toMinor(policy.packSalesTax);
  const config = stockUnitConfigOf(line);
  if (perPack > 0n && config && config.units.length > 1 && !config.pricing) {
    throw new Error(
      "ITEM_POLICY_TAX_UNIT_REQUIRED: Configure the pharmacy pricing pack before charging tax.",
    );
  }
  return divRoundHalfUp(perPack * BigInt(line.quantity), BigInt(policyPackFactor(line)));
}

// Rounding the running total, not each share, makes the shares add up to the discount exactly.
function spreadInvoiceDiscount(priced: PricedLine[], discount?: SaleDiscount | null) {
  if (!discount) return;
  const net = sumMinor(priced.map((entry) => entry.gross - entry.itemDiscount));
  const amount = discount.type === "PERCENT" ? percentOf(net, discount.value) : toMinor(discount.value);
  if (amount < 0n || amount > net) throw new Error("Invoice discount exceeds the remaining sale amount.");

  let netSoFar = 0n;
  let spreadSoFar = 0n;
  for (const entry of priced) {
    netSoFar += entry.gross - entry.itemDiscount;
    entry.share = divRoundHalfUp(amount * netSoFar, net) - spreadSoFar;
    spreadSoFar += entry.share;
  }
}

function enforcePolicy(entry: PricedLine, policy: ItemPolicy, paymentMethod: PaymentMethod) {
  const { line, gross, itemDiscount, share } = entry;
  refuseBlockedItem(line.name, policy);
  if (!policy.allowDue && paymentMethod === "CREDIT")
    throw new Error(`${line.name} cannot be sold on credit.`);
  if (policy.discountLocked && share > 0n) throw new Error(`${line.name}: discount is locked.`);
  if (itemDiscount + share > percentOf(gross, policy.maxSaleDiscountPercent)) {
    throw new Error(`${line.name}: maximum sale discount exceeded.`);
  }
  const catalogPrice = stockUnitConfigOf(line)?.pricing?.loosePrice ?? line.itemPolicyBasePrice;
  if (catalogPrice != null && toMinor(catalogPrice) !== toMinor(line.unitPrice)) {
    throw new Error(`${line.name}: policy requires the catalog price.`);
  }
}

function quoteOf(priced: PricedLine[]): PolicyQuote {
  const subtotal = sumMinor(priced.map((entry) => entry.gross));
  const discounts = sumMinor(priced.map((entry) => entry.itemDiscount + entry.share));
  const taxes = sumMinor(priced.map((entry) => entry.tax));
  return {
    version: 1,
    subtotal: minorToMoneyText(subtotal),
    discountTotal: minorToMoneyText(discounts),
    taxAmount: minorToMoneyText(taxes),
    grandTotal: minorToMoneyText(subtotal - discounts + taxes),
    items: priced.map(({ line, policy, gross, itemDiscount, share, tax }) => ({
      productId: line.productId,
      quantity: line.quantity,
      gross: minorToMoneyText(gross),
      itemDiscount: minorToMoneyText(itemDiscount),
      invoiceDiscount: minorToMoneyText(share),
      tax: minorToMoneyText(tax),
      policy: policy ?? null,
    })),
  };
}
