import { invokeLogged } from "../bridge/native";
import { businessDateKey, type CounterProduct, type ProductMetadata, type StoreTax } from "../pricing";

/** A switch hides its row only when it is exactly false. */
export interface ReceiptBranding extends StoreTax {
  storeName?: string | null;
  legalName?: string | null;
  address?: string | null;
  phone?: string | null;
  ntn?: string | null;
  strn?: string | null;
  footer?: string | null;
  termsAndConditions?: string | null;
  returnPolicy?: string | null;
  showNtn?: boolean;
  showStrn?: boolean;
  showTermsOnReceipt?: boolean;
  showInvoiceNo?: boolean;
  showInvoiceDate?: boolean;
  showInvoiceTime?: boolean;
  showOperator?: boolean;
  showCashier?: boolean;
  showCustomer?: boolean;
  showCounter?: boolean;
  showPaymentMode?: boolean;
}

export interface PharmacyStatus {
  enabled: boolean;
  configKnown?: boolean;
  unitConversionsEnabled?: boolean;
  retailPackagingEnabled?: boolean;
}

export interface StockBatch {
  id: string;
  status: string;
  batchNo: string | null;
  expiryDate: string | null;
  availableQty: number;
  sellable: boolean;
}

/** The shop's sellable base units by product id. */
export type StockMap = Map<string, number>;

/** Data URLs by product id. */
export type ProductImages = Record<string, string | undefined>;

export const FALLBACK_BRANDING: ReceiptBranding = {
  storeName: "Brimvale POS",
  address: "",
  phone: "",
  footer: "",
};

export function readReceiptBranding(): Promise<ReceiptBranding> {
  return invokeLogged<ReceiptBranding>("pos_read_receipt_branding").catch(() => FALLBACK_BRANDING);
}

export function refreshBootstrap() {
  return invokeLogged("pos_refresh_bootstrap");
}

/** Returns the merchant's type. */
export function refreshMerchantProfile() {
  return invokeLogged<string | null>("pos_refresh_merchant_profile");
}

export function readPharmacyStatus() {
  return invokeLogged<PharmacyStatus>("pos_pharmacy_status");
}

export function readProductBatches(productId: string) {
  return invokeLogged<StockBatch[]>("pos_product_batches", { productId });
}

export function readCartProductMetadata(ids: string[]) {
  return invokeLogged<ProductMetadata[]>("pos_cart_product_metadata", { ids });
}

export async function readProductImages(productIds: string[], refresh = false): Promise<ProductImages> {
  return productIds.length > 0 ? invokeLogged("pos_dairy_product_images", { productIds, refresh }) : {};
}

export async function searchProducts(query: string, limit?: number): Promise<CounterProduct[]> {
  const rows = await invokeLogged<CounterProduct[]>("pos_search_products", { query, limit });
  return rows.map(
    ({ id, name, sku, barcode, unitPrice, retailPrice, salePrice, stock, pharmacy, details }) => ({
      id,
      name,
      sku: sku ?? "",
      barcode: barcode ?? undefined,
      unitPrice,
      retailPrice,
      salePrice,
      stock,
      pharmacy,
      details,
    }),
  );
}

export function countLocalProducts() {
  return invokeLogged<number>("pos_local_product_count");
}

interface ShopStockReply {
  revision: string;
  /** Null when the revision is the one that was asked about. */
  rows: { productId: string; quantity: number; expiryDate?: string | null }[] | null;
}

let lastShopStock: { revision: string; day: string; stock: StockMap } | undefined;

/**
 * The stock that the shop's counters share, without expired batches; null when they share none.
 * While it does not change, the same map is given again and no row crosses the bridge.
 */
export async function readShopStock(): Promise<StockMap | null> {
  const day = businessDateKey();
  const known = lastShopStock?.day === day ? lastShopStock : undefined;
  const reply = await invokeLogged<ShopStockReply | null>("pos_lan_stock", { since: known?.revision ?? "" });
  if (!reply?.rows) return reply && (known?.stock ?? null);

  const stock: StockMap = new Map();
  for (const { productId, quantity, expiryDate } of reply.rows) {
    if (!expiryDate || expiryDate >= day) stock.set(productId, (stock.get(productId) ?? 0) + quantity);
  }
  lastShopStock = { revision: reply.revision, day, stock };
  return stock;
}
