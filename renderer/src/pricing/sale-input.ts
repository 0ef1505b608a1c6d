import { sameJson, sum } from "../bridge/values";
import { policyPackFactor } from "./item-policy";
import { roundMoney, toPaisa } from "./money";
import { computePolicyQuote } from "./quote";
import { parsePolicyQuote, policyQuoteDigest, TOTAL_KEYS } from "./quote-digest";
import { summarizeCartBasket } from "./totals";
import type { CartLine, CartTotals, PaymentMethod, PolicyQuote, SaleDiscount, StoreTax } from "./types";

/** A sale as the counter asks for it to be charged. */
export interface SaleSubmission {
  requestId: string;
  activitySessionId?: string;
  /** This repeats an attempt whose outcome is unknown. */
  recovering?: boolean;
  fiscalBuyer?: unknown;
  expectedPolicyQuote?: string;
  policyQuoteJson?: string;
  policyStoreTax?: StoreTax;
  paymentMethod: PaymentMethod;
  cashReceived: number;
  change: number;
  items: CartLine[];
  totals: CartTotals;
  customerName?: string;
  customerPhone?: string;
  registerId?: string;
  sessionId?: string;
  cashier?: string;
  counter?: string;
}

export type CompleteSaleInput = ReturnType<typeof buildSaleInput>;

export function sameTotals(quote: PolicyQuote, totals: CartTotals): boolean {
  return TOTAL_KEYS.every((key) => toPaisa(quote[key]) === toPaisa(totals[key]));
}

/** Binds a sale with item policies to the quote of exactly the totals shown, or throws. */
export async function bindPolicyQuote(request: SaleSubmission): Promise<SaleSubmission> {
  const reference = referenceQuote(request);
  if (!reference) return request;

  const quote = request.policyQuoteJson ? parsePolicyQuote(request.policyQuoteJson) : reference;
  if (!quote || !sameJson(pricesBeforeTax(quote), pricesBeforeTax(reference))) {
    throw new Error("Confirmed policy quote no longer matches this cart. Review before charging.");
  }
  if (!sameTotals(quote, request.totals)) {
    throw new Error("Item policy totals changed. Review the sale before charging.");
  }
  const digest = await policyQuoteDigest(quote);
  if (request.expectedPolicyQuote && request.expectedPolicyQuote !== digest) {
    throw new Error("Saved item policy quote changed. Review before retrying.");
  }
  const items = request.items.map((line, index) => ({
    ...line,
    itemPolicySnapshot: quote.items[index].policy,
    itemPolicyPricing: quote.items[index],
  }));
  return { ...request, items, expectedPolicyQuote: digest, policyQuoteJson: JSON.stringify(quote) };
}

function referenceQuote({ items, totals, policyStoreTax, paymentMethod }: SaleSubmission) {
  const undiscounted = computePolicyQuote(items, null, policyStoreTax);
  if (!undiscounted) return undefined;
  const value = roundMoney(totals.discountTotal - Number(undiscounted.discountTotal));
  const discount: SaleDiscount = { type: "FIXED", value, reason: "Invoice discount" };
  return computePolicyQuote(items, discount, policyStoreTax, true, paymentMethod);
}

function pricesBeforeTax(quote: PolicyQuote) {
  return quote.items.map((item) => ({ ...item, tax: undefined }));
}

/** The basket that the activity log must hold for this sale, with the totals that will be charged. */
export function checkoutBasket({ items, totals, policyQuoteJson }: SaleSubmission) {
  const { lines } = summarizeCartBasket({ items, policyQuoteJson });
  const lineDiscounts = sum(lines, (line) => line.discountMinor);
  return {
    lines,
    orderDiscountMinor: Math.max(0, toPaisa(totals.discountTotal) - lineDiscounts),
    taxMinor: toPaisa(totals.taxAmount),
  };
}

/** The argument of `pos_complete_sale`, for a request that went through `bindPolicyQuote`. */
export function buildSaleInput(request: SaleSubmission) {
  const { recovering: _recovering, policyStoreTax: _storeTax, items, totals, ...sale } = request;
  const { subtotal, discountTotal, taxAmount, grandTotal } = totals;
  return {
    ...sale,
    items: items.map(saleItemInput),
    totals: { subtotal, discountTotal, taxAmount, grandTotal },
  };
}

function saleItemInput(line: CartLine) {
  const { itemPolicySnapshot, itemPolicyPricing, quantity } = line;
  return {
    productId: line.productId,
    name: line.name,
    sku: line.sku,
    quantity,
    unitPrice: line.unitPrice,
    discountAmount: itemPolicyPricing
      ? Number(itemPolicyPricing.itemDiscount) / quantity
      : line.discountAmount,
    itemPolicyAutoDiscount: Boolean(itemPolicySnapshot) && !line.discountAmount,
    itemPolicySnapshot,
    itemPolicyPricing,
    itemPolicyPackFactor: itemPolicySnapshot ? policyPackFactor(line) : undefined,
    batchAllocations: line.batchAllocations,
    expectedUnitSubtotal: line.expectedUnitSubtotal,
    unitSelections: line.unitSelections,
    stockUnitSnapshot: line.stockUnitSnapshot,
    packagingSelections: line.packagingSelections,
    retailPackagingSnapshot: line.retailPackagingSnapshot,
  };
}
