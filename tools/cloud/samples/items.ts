// The vocabulary in which the sample shops describe what they sell.
import type { Document } from "../state";
import { money, sha256 } from "../values";

export interface SampleBatch {
  batchNo: string;
  quantity: number;
  expiresInDays: number;
}

export interface SampleItem {
  sku: string;
  name: string;
  category: string;
  /** Rupees for one base unit. */
  price: number;
  /** Base units on hand. */
  stock: number;
  batches?: SampleBatch[];
  /** Further members of the product. */
  details?: Document;
}

export interface SampleShop {
  name: string;
  type: { key: string; name: string };
  address: string;
  capabilities: Document;
  items: SampleItem[];
}

export const RETAIL_CAPABILITIES = { enabled: false, retailPackagingSalesContractVersion: 1 };

export function item(sku: string, name: string, price: number, stock: number, details?: Document) {
  return { sku, name, price, stock, details: details && withRetailPrice(price, details) };
}

/** A sample item policy's retail price is that of a pack at the shop's own price, unless it names one. */
function withRetailPrice(price: number, details: Document): Document {
  const policy = details.attributes?.itemPolicy;
  if (!policy || Number(policy.retailPrice) > 0) return details;
  const config = details.stockUnitConfig ?? details.retailPackagingConfig;
  const factors: number[] = config?.units.map(({ factor }: { factor: number }) => factor) ?? [1];
  const retailPrice = config?.pricing?.packPrice ?? money(price * Math.max(...factors));
  return { ...details, attributes: { ...details.attributes, itemPolicy: { ...policy, retailPrice } } };
}

export function category(name: string, items: Omit<SampleItem, "category">[]): SampleItem[] {
  return items.map((entry) => ({ ...entry, category: name }));
}

/** A complete item policy that differs from the default one in the given members. */
export function itemPolicy(members: Document) {
  return {
    version: 1,
    retailPrice: "0.00",
    packSalesTax: "0.00",
    printable: true,
    saleDiscountPercent: "0.00",
    discountLocked: false,
    secondaryDiscountPercent: "0.00",
    maxSaleDiscountPercent: "100.00",
    itemAlert: "NONE",
    taxable: false,
    allowDue: true,
    taxSchedule: "NONE",
    pctCode: "",
    suppliers: [],
    ...members,
  };
}

/** A stock-unit or packaging configuration from base units per unit: `{ TABLET: 1, STRIP: 10 }`. */
export function unitConfig(factors: Record<string, number>, pricing?: Document) {
  const units = Object.entries(factors).map(([code, factor]) => ({
    code,
    label: code[0] + code.slice(1).toLowerCase(),
    factor,
  }));
  const config = {
    baseUnit: units.find(({ factor }) => factor === 1)?.code,
    units,
    ...(pricing && { pricing }),
  };
  return { version: sha256(JSON.stringify(config)), ...config };
}

export function packPricing(priceUnit: string, packPrice: number, loosePrice: number) {
  return { mode: "MANUAL", priceUnit, packPrice: money(packPrice), loosePrice: money(loosePrice) };
}

/** A valid EAN-13 code of the in-store range. */
export function barcodeOf(serial: number) {
  const digits = `2${String(serial).padStart(11, "0")}`;
  const sum = [...digits].reduce((total, digit, index) => total + Number(digit) * (index % 2 ? 3 : 1), 0);
  return digits + ((10 - (sum % 10)) % 10);
}

const BRANDS = ["Ravi", "Indus", "Chenab", "Margalla", "Thar", "Hunza", "Bolan"];
const GOODS = [
  "Lentils",
  "Pickle",
  "Noodles",
  "Jam",
  "Vinegar",
  "Custard",
  "Candles",
  "Polish",
  "Oats",
  "Honey",
];

/** As many plain items as asked, the same every time. Their SKUs are "GEN-1", "GEN-2" and so on. */
export function generateItems(count: number): SampleItem[] {
  return Array.from({ length: count }, (_, index) => ({
    sku: `GEN-${index + 1}`,
    name: `${BRANDS[index % BRANDS.length]} ${GOODS[index % GOODS.length]} No. ${index + 1}`,
    category: "General",
    price: 20 + ((index * 37) % 980),
    stock: 1000,
  }));
}
