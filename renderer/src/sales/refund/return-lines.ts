import { clamp, matchesSearch } from "../../bridge/values";
import type { RefundQuote, RefundRequest, ReturnMode } from "../../commands/refunds";
import type { LocalSale, SaleLine } from "../../commands/sales";
import type { PaymentMethod } from "../../pricing";

/** How many units of each product come back. */
export type ReturnQuantities = Record<string, number | undefined>;

export interface ReturnOptions {
  reason: string;
  notes: string;
  returnMode: ReturnMode;
}

const REFUND_METHODS = {
  CREDIT: "Credit adjustment",
  CARD: "Card refund",
  EASYPAISA: "Easypaisa refund",
  CASH: "Cash refund",
};

export function refundMethodLabel(method: PaymentMethod | undefined): string {
  return method ? REFUND_METHODS[method] : "Original payment";
}

export function availableQuantity(line: SaleLine): number {
  return Math.max(0, line.quantity - (line.refundedQuantity ?? 0));
}

/** The lines that come back, each with no more than can still be returned. */
export function selectedLines(lines: SaleLine[], quantities: ReturnQuantities): RefundRequest["items"] {
  return lines
    .map((line) => ({
      ...line,
      returnQuantity: clamp(quantities[line.productId] ?? 0, 0, availableQuantity(line)),
    }))
    .filter((line) => line.returnQuantity > 0);
}

export function reasonsFor(pharmacy: boolean): string[] {
  const expired = pharmacy ? ["Expired product"] : [];
  return ["Customer returned item", "Damaged product", ...expired, "Wrong item sold", "Price adjustment"];
}

/** Damaged or expired medicine never goes back on the shelf. */
export function forbidsRestock(reason: string, pharmacy: boolean): boolean {
  return pharmacy && (reason === "Damaged product" || reason === "Expired product");
}

export function findSales(sales: LocalSale[], text: string): LocalSale[] {
  if (!text.trim()) return [];
  const wordsOf = (sale: LocalSale) => [
    ...[sale.receiptNo, sale.saleId, sale.customerName, sale.cashier, sale.counter],
    ...[sale.paymentMethod, sale.totals.grandTotal],
    ...sale.items.flatMap((line) => [line.name, line.sku, line.barcode]),
  ];
  return sales.filter((sale) => matchesSearch(text, wordsOf(sale))).slice(0, 5);
}

export function quotedAmount(quote: Pick<RefundQuote, "items"> | undefined, productId: string): number {
  return Number(quote?.items.find((item) => item.productId === productId)?.refundAmount ?? 0);
}

/** Every amount in it is the quote's; the page prices no refund itself. */
export function buildRefundRequest(
  sale: LocalSale,
  selected: RefundRequest["items"],
  options: ReturnOptions,
  quote: RefundQuote,
): RefundRequest {
  const restock = options.returnMode === "RETURN_STOCK";
  return {
    saleId: sale.saleId,
    receiptNo: sale.receiptNo,
    ...options,
    refundMethod: refundMethodLabel(sale.paymentMethod),
    restock,
    totalAmount: quote.totalAmount,
    creditSettlement: quote.creditSettlement ?? undefined,
    items: selected.map((line) => ({
      ...line,
      selected: true,
      restock,
      availableQuantity: availableQuantity(line),
      refundAmount: quotedAmount(quote, line.productId),
    })),
  };
}
