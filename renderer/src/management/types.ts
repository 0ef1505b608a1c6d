// The cloud's records as the back office reads them.
import type { JsonObject } from "../bridge/values";

/** The cloud sends money as a text or as a number. */
export type CloudMoney = string | number;

export type Visibility = "NONE" | "APP" | "WEB" | "BOTH";

export interface Named {
  id: string;
  name: string;
}

export interface Category extends Named {
  status?: string;
}

export interface Media {
  id: string;
  publicPath?: string | null;
  originalName?: string;
}

export interface MediaLink {
  id: string;
  isPrimary?: boolean;
  media: Media;
}

export interface UnitLevel {
  code: string;
  label?: string;
  factor: number;
}

export interface PackPricing {
  mode: "AUTO" | "MANUAL";
  priceUnit: string;
  packPrice: string;
  loosePrice: string;
}

/** A product's stock units or retail packaging. */
export interface UnitSetup {
  version?: string;
  baseUnit: string;
  units: UnitLevel[];
  requiresExplicitSelections?: boolean;
  entryPolicy?: { looseSaleAllowed: boolean; largerPackages?: boolean; priceBasis?: string };
  pricing?: PackPricing;
}

export interface ProductAttributes extends JsonObject {
  variantOptions?: Record<string, string>;
  retailMedia?: { version: number; variantIds?: string[]; useDefault?: boolean };
}

export interface Product extends Named {
  articleId?: string | null;
  article?: { kind?: string; baseUnit?: string } | null;
  updatedAt?: string;
  sku?: string | null;
  barcode?: string | null;
  brand?: string | null;
  description?: string | null;
  status?: string;
  visibilityChannel?: Visibility | null;
  category?: Named | null;
  costPrice?: CloudMoney | null;
  regularPrice?: CloudMoney;
  salePrice?: CloudMoney | null;
  inventory?: { quantity: number; lowStockThreshold?: number }[];
  media?: MediaLink[];
  imageUrl?: string | null;
  stockUnitConfig?: UnitSetup | null;
  retailPackagingConfig?: UnitSetup | null;
  attributes?: ProductAttributes | null;
}

/** Products that are variants of one another. */
export interface Family extends Named {
  code?: string | null;
  baseUnit?: string | null;
  updatedAt?: string;
  variantAttributes?: { id: string }[];
  defaultMedia?: Media[];
  products: Product[];
}

export interface InventoryRow {
  productId: string;
  storeId?: string;
  quantity: number;
  lowStockThreshold: number;
  product: Product;
}

export interface InventoryCounts {
  total?: number;
  totalProducts?: number;
  inStock?: number;
  lowStock?: number;
  outOfStock?: number;
}

export interface VendorFields {
  name: string;
  contactPerson: string;
  phone: string;
  email: string;
  city: string;
  address: string;
  taxNumber: string;
  paymentTerms: string;
  leadTimeDays: number;
  notes: string;
  status: "ACTIVE" | "INACTIVE";
}

export type Vendor = Named & Partial<VendorFields>;

export interface ReceiptLine {
  id: string;
  productId: string;
  productName: string;
  skuSnapshot?: string | null;
  barcodeSnapshot?: string | null;
  batchNo?: string | null;
  expiryDate?: string | null;
  launchDate?: string | null;
  quantity: number;
  unitCost: CloudMoney;
  lineCost: CloudMoney;
}

/** A delivery that was received. A list leaves out its lines. */
export interface Receipt {
  id: string;
  receiveNumber: string;
  vendorId: string;
  vendorName: string;
  invoiceNumber?: string | null;
  invoiceDate?: string | null;
  receivedAt: string;
  itemCount: number;
  subtotalCost: CloudMoney;
  paidAmount?: CloudMoney | null;
  creditAmount?: CloudMoney | null;
  paymentStatus?: string;
  paymentChannel?: string | null;
  dueDate?: string | null;
  notes?: string | null;
  updatedAt: string;
  items?: ReceiptLine[];
}

export interface VendorReturn {
  id: string;
  returnNumber: string;
  vendorName: string;
  referenceNumber?: string | null;
  reason: string;
  returnedAt: string;
  itemCount: number;
  subtotalCost: CloudMoney;
}

export interface ManagementStore {
  /** The merchant's id. */
  id: string;
  merchantType?: { key?: string; name?: string } | null;
  defaultStore?: { id: string; name?: string } | null;
}
