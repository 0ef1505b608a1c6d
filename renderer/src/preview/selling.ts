import { sum } from "../bridge/values";
import type { RefundQuote, RefundRequest } from "../commands/refunds";
import { type CompleteSaleInput, findLine, isUnitPriced, quantityInCart, roundMoney } from "../pricing";
import { SAMPLE_REGISTER } from "./samples";
import { products, sales } from "./storage";

type Returned = { productId: string; returnQuantity: number }[];

function changeStock(by: (productId: string) => number) {
  products.write(
    products.read().map((product) => ({ ...product, stock: Math.max(0, product.stock + by(product.id)) })),
  );
}

function returnedOf(items: Returned, productId: string): number {
  return sum(items, (item) => (item.productId === productId ? item.returnQuantity : 0));
}

export function completeSale({ input }: { input: CompleteSaleInput }) {
  const earlier = sales.read();
  const { paymentMethod, cashReceived, change, items, totals } = input;
  const numbers = {
    saleId: `LOCAL-${Date.now()}`,
    receiptNo: `SALE-${String(earlier.length + 1).padStart(6, "0")}`,
  };
  const people = {
    cashier: input.cashier || "Preview Cashier",
    counter: input.counter || SAMPLE_REGISTER.name,
    customerName: input.customerName || "Walk-in",
  };
  const sale = { ...numbers, ...people, paymentMethod, cashReceived, change, items, totals };
  changeStock((productId) => -quantityInCart(items, productId));
  sales.write([
    { ...sale, completedAt: new Date().toISOString(), syncState: "PENDING_UPLOAD", refundable: true },
    ...earlier,
  ]);
  return { ...numbers, syncState: "LOCAL_ONLY", uploaded: false };
}

export function quoteRefund({ saleId, items }: { saleId: string; items: Returned }): RefundQuote {
  const sale = sales.read().find((stored) => stored.saleId === saleId);
  const sold = sale?.items ?? [];
  if (sold.some((line) => isUnitPriced(line) || line.itemPolicyPricing || line.itemPolicySnapshot)) {
    throw new Error(
      "Exact pack/policy returns require the synced original invoice and online refund confirmation. Refresh the sale in the desktop POS.",
    );
  }
  const paidShare = sale && sale.totals.subtotal > 0 ? sale.totals.grandTotal / sale.totals.subtotal : 1;
  const quoted = items.map(({ productId, returnQuantity }) => {
    const line = findLine(sold, productId);
    if (!line || returnQuantity > line.quantity - (line.refundedQuantity ?? 0)) {
      throw new Error("Refund quantity exceeds the remaining sold quantity.");
    }
    const price = Math.max(0, line.unitPrice - line.discountAmount);
    return { productId, refundAmount: roundMoney(price * returnQuantity * paidShare) };
  });
  return { totalAmount: roundMoney(sum(quoted, (item) => item.refundAmount)), items: quoted };
}

export function recordRefund({ payload: { saleId, items, restock } }: { payload: RefundRequest }): string {
  const stored = sales.read();
  for (const line of stored.find((sale) => sale.saleId === saleId)?.items ?? []) {
    line.refundedQuantity = (line.refundedQuantity ?? 0) + returnedOf(items, line.productId);
    line.refundAmount = (line.refundAmount ?? 0) + (findLine(items, line.productId)?.refundAmount ?? 0);
  }
  sales.write(stored);
  if (restock) changeStock((productId) => returnedOf(items, productId));
  return `REF-${Date.now()}`;
}

export function closeSummary({ openingCash }: { openingCash: number }) {
  const all = sales.read();
  const paidBy = (method: string) => all.filter((sale) => sale.paymentMethod === method);
  const taken = (some: typeof all) => sum(some, (sale) => sale.totals.grandTotal);
  const refunded = (some: typeof all) =>
    sum(
      some.flatMap((sale) => sale.items),
      (line) => line.refundAmount ?? 0,
    );
  return {
    cashSales: taken(paidBy("CASH")),
    cardSales: taken(paidBy("CARD")),
    easypaisaSales: taken(paidBy("EASYPAISA")),
    creditSales: taken(paidBy("CREDIT")),
    refunds: refunded(all),
    discounts: sum(all, (sale) => sale.totals.discountTotal),
    totalSales: taken(all),
    expectedCash: openingCash + taken(paidBy("CASH")) - refunded(paidBy("CASH")),
    transactionCount: all.length,
  };
}
