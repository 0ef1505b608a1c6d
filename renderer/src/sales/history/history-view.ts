import { matchesSearch, sum } from "../../bridge/values";
import type { LocalSale, SaleLine, SyncState } from "../../commands/sales";
import { isUnitPriced, localDateKey, type PaymentMethod, roundMoney } from "../../pricing";

export interface HistoryFilters {
  mode: "SALES" | "RETURNS";
  search: string;
  range: "TODAY" | "ALL" | "CUSTOM";
  from: string;
  to: string;
  payment: PaymentMethod | "ALL";
  sync: SyncState | "ALL";
}

export function initialFilters(): HistoryFilters {
  const today = localDateKey();
  return { mode: "SALES", search: "", range: "TODAY", from: today, to: today, payment: "ALL", sync: "ALL" };
}

export function changeFilters(filters: HistoryFilters, change: Partial<HistoryFilters>): HistoryFilters {
  const next = { ...filters, ...change };
  return next.to && next.from > next.to ? { ...next, to: next.from } : next;
}

function inDateRange(date: Date, { range, from, to }: HistoryFilters, now: Date): boolean {
  const key = localDateKey(date);
  if (range === "TODAY") return key === localDateKey(now);
  return range === "ALL" || (key >= from && (!to || key <= to));
}

export function filterSales(sales: LocalSale[], filters: HistoryFilters, now = new Date()): LocalSale[] {
  const { mode, search, payment, sync } = filters;
  return sales.filter(
    (sale) =>
      (payment === "ALL" || sale.paymentMethod === payment) &&
      (sync === "ALL" || sale.syncState === sync) &&
      (mode === "SALES" || refundedUnits(sale) > 0) &&
      inDateRange(sale.completedAt, filters, now) &&
      matchesSearch(search, [sale.receiptNo, sale.customerName, sale.paymentMethod, sale.totals.grandTotal]),
  );
}

export function refundedUnits(sale: LocalSale): number {
  return sum(sale.items, (line) => line.refundedQuantity ?? 0);
}

/** What was paid back as recorded. Where that is not known, the units at their list price. */
export function refundedAmount(sale: LocalSale): number {
  return roundMoney(
    sum(sale.items, (line) => line.refundAmount ?? (line.refundedQuantity ?? 0) * line.unitPrice),
  );
}

/** Units of a pack were returned and their share of its price is not recorded here. */
export function needsRefundLedger(line: SaleLine): boolean {
  return isUnitPriced(line) && Boolean(line.refundedQuantity) && line.refundAmount === undefined;
}

export function totalOf(sales: LocalSale[], method?: PaymentMethod): number {
  return roundMoney(
    sum(sales, (sale) => (!method || sale.paymentMethod === method ? sale.totals.grandTotal : 0)),
  );
}
