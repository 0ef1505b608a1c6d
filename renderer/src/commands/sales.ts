import { invokeLogged } from "../bridge/native";
import {
  firstText,
  isObject,
  listOrEmpty,
  numberOrZero,
  objectOrEmpty,
  optionalNumber,
  textOrEmpty,
} from "../bridge/values";
import type {
  Allocation,
  CartLine,
  CartTotals,
  CompleteSaleInput,
  PaymentMethod,
  QuoteConflict,
} from "../pricing";

export type SyncState = "PENDING_UPLOAD" | "SYNCED" | "FAILED_SYNC" | "ARCHIVED_UNSYNCED";

export interface SaleLine extends CartLine {
  refundedQuantity?: number;
  /** What was paid back for this line, when that is recorded. */
  refundAmount?: number;
}

export interface LocalSale {
  saleId: string;
  receiptNo: string;
  completedAt: Date;
  cashier: string;
  counter: string;
  paymentMethod: PaymentMethod;
  cashReceived: number;
  change: number;
  customerName?: string;
  syncState?: SyncState;
  refundable?: boolean;
  totals: CartTotals;
  items: SaleLine[];
}

export interface CompleteSaleResult {
  saleId: string;
  receiptNo: string;
  batchAllocations?: { productId: string; batchAllocations: Allocation[] | null }[] | null;
}

export function completeSale(input: CompleteSaleInput) {
  return invokeLogged<CompleteSaleResult>("pos_complete_sale", { input });
}

/** The cloud's quote for the sale; null when the cloud has no quote service. */
export function quoteItemPolicies(input: CompleteSaleInput) {
  return invokeLogged<QuoteConflict | null>("pos_quote_item_policies", { input });
}

export async function listLocalSales(): Promise<LocalSale[]> {
  const sales = await invokeLogged<unknown[]>("pos_list_local_sales");
  return sales.flatMap((sale) => normalizeLocalSale(sale) ?? []);
}

/** The database writes UTC without saying so. What can't be read counts as now. */
export function localSaleTime(value: unknown): Date {
  const text = textOrEmpty(value);
  const date = new Date(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(text) ? `${text.replace(" ", "T")}Z` : text);
  return Number.isNaN(date.getTime()) ? new Date() : date;
}

function oneOf<T extends string>(value: unknown, known: T[], otherwise: T): T {
  return known.find((word) => word === textOrEmpty(value)) ?? otherwise;
}

export function normalizeLocalSale(value: unknown): LocalSale | undefined {
  const sale = objectOrEmpty(value);
  const saleId = textOrEmpty(sale.saleId);
  if (!saleId) return undefined;
  const totals = objectOrEmpty(sale.totals);
  return {
    saleId,
    receiptNo: firstText(sale.receiptNo, saleId),
    completedAt: localSaleTime(sale.completedAt),
    cashier: firstText(sale.cashier, "Cashier"),
    counter: firstText(sale.counter, "Counter"),
    paymentMethod: oneOf(sale.paymentMethod, ["CARD", "EASYPAISA", "CREDIT"], "CASH"),
    cashReceived: numberOrZero(sale.cashReceived),
    change: numberOrZero(sale.change),
    customerName: firstText(sale.customerName, "Walk-in"),
    syncState: oneOf(sale.syncState, ["ARCHIVED_UNSYNCED", "SYNCED", "FAILED_SYNC"], "PENDING_UPLOAD"),
    refundable: sale.refundable !== false,
    totals: {
      subtotal: numberOrZero(totals.subtotal),
      discountTotal: numberOrZero(totals.discountTotal),
      taxAmount: numberOrZero(totals.taxAmount),
      grandTotal: numberOrZero(totals.grandTotal),
    },
    items: listOrEmpty(sale.items).map((item, index) => normalizeSaleLine(item, `${saleId}-item-${index}`)),
  };
}

function normalizeSaleLine(value: unknown, fallbackId: string): SaleLine {
  const item = objectOrEmpty(value) as Partial<SaleLine>;
  return {
    productId: firstText(item.productId, fallbackId),
    name: firstText(item.name, "Sale item"),
    sku: textOrEmpty(item.sku),
    barcode: textOrEmpty(item.barcode) || undefined,
    quantity: numberOrZero(item.quantity) || 1,
    unitPrice: numberOrZero(item.unitPrice),
    discountAmount: numberOrZero(item.discountAmount),
    refundedQuantity: numberOrZero(item.refundedQuantity),
    refundAmount: optionalNumber(item.refundAmount),
    itemPolicySnapshot: item.itemPolicySnapshot,
    itemPolicyPricing: item.itemPolicyPricing,
    lineTotal: textOrEmpty(item.lineTotal) || undefined,
    expectedUnitSubtotal:
      typeof item.expectedUnitSubtotal === "string" ? item.expectedUnitSubtotal : undefined,
    ...unitChoicesOf(item),
    batchAllocations: Array.isArray(item.batchAllocations) ? item.batchAllocations : undefined,
  };
}

/** The units in which a received line was sold, as far as they are well formed. */
export function unitChoicesOf({
  unitSelections,
  stockUnitSnapshot,
  retailPackagingSnapshot,
}: Partial<CartLine>) {
  return {
    unitSelections: Array.isArray(unitSelections) ? unitSelections : undefined,
    stockUnitSnapshot: isObject(stockUnitSnapshot) ? stockUnitSnapshot : undefined,
    retailPackagingSnapshot: isObject(retailPackagingSnapshot) ? retailPackagingSnapshot : undefined,
  };
}
