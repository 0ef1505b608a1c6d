import { errorText } from "../bridge/errors";
import { clamp, sum } from "../bridge/values";
import { roundMoney, toPaisa } from "./money";
import { computePolicyQuote } from "./quote";
import { parsePolicyQuote } from "./quote-digest";
import { lineAmount } from "./stock-units";
import type { CartLine, CartTotals, PolicyQuote, SaleDiscount, StoreTax } from "./types";

export function invoiceDiscountAmount(subtotal: number, discount?: SaleDiscount | null): number {
  if (!discount) return 0;
  const amount = discount.type === "PERCENT" ? (subtotal * discount.value) / 100 : discount.value;
  return roundMoney(clamp(amount, 0, subtotal));
}

export function quoteTotals(quote: PolicyQuote): CartTotals {
  return {
    subtotal: Number(quote.subtotal),
    discountTotal: Number(quote.discountTotal),
    taxAmount: Number(quote.taxAmount),
    grandTotal: Number(quote.grandTotal),
  };
}

/** Never throws: a cart whose policies can't be priced gets plain totals and a `policyError`. */
export function computeCartTotals(
  lines: CartLine[],
  discount?: SaleDiscount | null,
  tax?: StoreTax,
): CartTotals {
  try {
    const quote = computePolicyQuote(lines, discount, tax);
    return quote ? quoteTotals(quote) : plainTotals(lines, discount);
  } catch (error) {
    return { ...plainTotals(lines, discount), policyError: errorText(error) };
  }
}

function plainTotals(lines: CartLine[], discount?: SaleDiscount | null): CartTotals {
  const subtotal = roundMoney(sum(lines, lineAmount));
  const discountTotal = invoiceDiscountAmount(subtotal, discount);
  return {
    subtotal,
    discountTotal,
    taxAmount: 0,
    grandTotal: roundMoney(Math.max(0, subtotal - discountTotal)),
  };
}

/** The discount that the cart shows beside a line. */
export function lineDiscountAmount(line: CartLine): number {
  try {
    const pricing = line.itemPolicyPricing ?? computePolicyQuote([line])?.items[0];
    return pricing ? Number(pricing.itemDiscount) : line.discountAmount;
  } catch {
    return line.discountAmount;
  }
}

export type CartBasket = ReturnType<typeof summarizeCartBasket>;

/** The cart in paisa, as the cashier activity log records it. */
export function summarizeCartBasket(sale: {
  items: CartLine[];
  discount?: SaleDiscount | null;
  policyQuoteJson?: string;
}) {
  const lines = sale.items.map(basketLine);
  const quote = parsePolicyQuote(sale.policyQuoteJson);
  if (quote) {
    const orderDiscountMinor = sum(quote.items, (item) => toPaisa(item.invoiceDiscount));
    return { lines, orderDiscountMinor, taxMinor: sum(quote.items, (item) => toPaisa(item.tax)) };
  }
  const net = sum(lines, (line) => line.lineTotalMinor) / 100;
  return {
    lines,
    orderDiscountMinor: toPaisa(invoiceDiscountAmount(net, sale.discount)),
    taxMinor: sum(sale.items, (line) => toPaisa(line.itemPolicyPricing?.tax ?? 0)),
  };
}

function basketLine(line: CartLine) {
  const discount = Number(line.itemPolicyPricing?.itemDiscount ?? line.discountAmount * line.quantity);
  return {
    key: line.productId,
    productId: line.productId,
    name: line.name,
    quantity: line.quantity,
    unitPriceMinor: toPaisa(line.unitPrice),
    discountMinor: toPaisa(discount),
    lineTotalMinor: toPaisa(Math.max(0, lineAmount(line) - discount)),
  };
}
