import type { JsonObject } from "../bridge/values";

/** One to ten digits, a point and exactly two digits. */
export type MoneyText = string;

export type PaymentMethod = "CASH" | "CARD" | "EASYPAISA" | "CREDIT";

export interface StockUnit {
  code: string;
  label: string;
  factor: number;
}

/** How a product divides into packs and loose units. Retail packaging has the same shape. */
export interface StockUnitConfig {
  version: string;
  baseUnit: string;
  units: StockUnit[];
  pricing?: { mode: "AUTO" | "MANUAL"; priceUnit: string; packPrice: MoneyText; loosePrice: MoneyText };
}

export interface SalePricing {
  version: 1;
  subtotal: MoneyText;
  buckets: { code: string; baseQuantity: number; amount: MoneyText }[];
}

export interface StockUnitSnapshot extends StockUnitConfig {
  baseQuantity: number;
  selections: (StockUnit & { quantity: number })[];
  salePricing?: SalePricing;
}

export interface UnitSelection {
  code: string;
  quantity: number;
  version: string;
}

export interface ItemPolicy {
  version: 1;
  retailPrice: MoneyText;
  packSalesTax: MoneyText;
  printable: boolean;
  saleDiscountPercent: MoneyText;
  discountLocked: boolean;
  secondaryDiscountPercent: MoneyText;
  maxSaleDiscountPercent: MoneyText;
  itemAlert: "NONE" | "WARN" | "BLOCK";
  taxable: boolean;
  allowDue: boolean;
  taxSchedule: "NONE" | "PACK_TAX";
  pctCode: string;
  suppliers: JsonObject[];
}

export interface PolicyQuoteItem {
  productId: string;
  quantity: number;
  gross: MoneyText;
  itemDiscount: MoneyText;
  invoiceDiscount: MoneyText;
  tax: MoneyText;
  policy: ItemPolicy | null;
}

export interface PolicyQuote {
  version: 1;
  subtotal: MoneyText;
  discountTotal: MoneyText;
  taxAmount: MoneyText;
  grandTotal: MoneyText;
  items: PolicyQuoteItem[];
}

export interface PharmacyAvailability {
  enabled?: boolean;
  availabilityReason?: string | null;
  sellableQuantity?: number | null;
  nearestExpiryDate?: string | null;
  nextBatchNo?: string | null;
}

/** What products and cart lines have in common. */
export interface Described {
  details?: JsonObject | null;
  pharmacy?: PharmacyAvailability | null;
}

export interface CounterProduct extends Described {
  id: string;
  name: string;
  sku: string;
  barcode?: string;
  unitPrice: number;
  retailPrice?: number | null;
  salePrice?: number | null;
  stock: number;
  retailPackagingEnabled?: boolean;
}

export interface Allocation {
  batchId: string;
  quantity: number;
}

export interface CartLine extends Described {
  productId: string;
  name: string;
  sku: string;
  barcode?: string;
  /** Whole base units. */
  quantity: number;
  /** Rupees for one base unit, as is `discountAmount`. */
  unitPrice: number;
  discountAmount: number;
  itemPolicySnapshot?: ItemPolicy | null;
  itemPolicyBasePrice?: number;
  itemPolicyPricing?: PolicyQuoteItem | null;
  pricingBasis?: "UNIT" | "UNKNOWN";
  inventoryQuantity?: number;
  unitSelections?: UnitSelection[];
  stockUnitSnapshot?: StockUnitSnapshot;
  expectedUnitSubtotal?: MoneyText;
  packagingSelections?: UnitSelection[];
  retailPackagingSnapshot?: StockUnitSnapshot;
  lineTotal?: string;
  batchAllocations?: Allocation[];
  /** The product's units, packaging or policy differ from those that the line was priced with. */
  unitConfigChanged?: boolean;
  currentBasePrice?: number;
}

export interface SaleDiscount {
  type: "PERCENT" | "FIXED";
  value: number;
  reason: string;
}

export interface StoreTax {
  taxEnabled?: boolean;
  taxPercentage?: number | string | null;
}

export interface CartTotals {
  subtotal: number;
  discountTotal: number;
  taxAmount: number;
  grandTotal: number;
  /** Why the item policies could not be priced. It blocks the sale. */
  policyError?: string;
}

export interface ProductMetadata {
  productId: string;
  details: JsonObject | null;
  salePrice?: number | null;
}
