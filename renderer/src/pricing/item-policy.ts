import { isObject, type JsonObject, listOrEmpty, objectOrEmpty } from "../bridge/values";
import { packagingConfigOf, stockUnitConfigOf } from "./stock-units";
import type { CounterProduct, Described, ItemPolicy } from "./types";

/** The order of these keys is part of the text that a quote's digest is taken over. */
export const DEFAULT_ITEM_POLICY: ItemPolicy = {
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
};

const SUPPLIER_KEYS = ["supplierId", "priority", "rate", "discountPercent", "quantity", "bonus", "days"];
const AMOUNT_KEYS = [
  "retailPrice",
  "packSalesTax",
  "saleDiscountPercent",
  "secondaryDiscountPercent",
  "maxSaleDiscountPercent",
] as const;
const INVALID_POLICY = "Invalid item policy. Sync this product.";

export function attributesOf(item: Described): JsonObject {
  return objectOrEmpty(item.details?.attributes);
}

function pick(value: unknown, keys: string[]): JsonObject {
  const source = objectOrEmpty(value);
  return Object.fromEntries(keys.filter((key) => key in source).map((key) => [key, source[key]]));
}

/** The same policy with its keys, and those of its suppliers, in their hashed order. */
export function inPolicyKeyOrder(policy: ItemPolicy): ItemPolicy {
  const suppliers = listOrEmpty(policy.suppliers).map((supplier) => pick(supplier, SUPPLIER_KEYS));
  return { ...(pick(policy, Object.keys(DEFAULT_ITEM_POLICY)) as unknown as ItemPolicy), suppliers };
}

/** The normalised policy of a product or line, or nothing when it has none. Throws on an unusable one. */
export function parseItemPolicy(item: Described): ItemPolicy | undefined {
  const stored = attributesOf(item).itemPolicy;
  if (stored == null) return undefined;
  if (!isObject(stored)) throw new Error(INVALID_POLICY);

  const policy = { ...DEFAULT_ITEM_POLICY, ...stored } as ItemPolicy;
  if (policy.version !== 1 || Object.keys(stored).some((key) => !Object.hasOwn(DEFAULT_ITEM_POLICY, key))) {
    throw new Error("Unsupported item policy. Sync this product.");
  }
  for (const key of AMOUNT_KEYS) policy[key] = policyAmount(policy[key], key.endsWith("Percent"));
  checkKinds(policy);
  checkTaxSchedule(policy);
  checkDiscountLimit(policy);
  return inPolicyKeyOrder({ ...policy, pctCode: policy.pctCode.trim() });
}

function policyAmount(text: unknown, isPercent: boolean): string {
  const wellFormed = typeof text === "string" && /^\d{1,10}(\.\d{1,2})?$/.test(text);
  if (!wellFormed || (isPercent && Number(text) > 100)) {
    throw new Error("Invalid item policy amount. Sync this product.");
  }
  return Number(text).toFixed(2);
}

function checkKinds(policy: ItemPolicy) {
  const flags = [policy.printable, policy.discountLocked, policy.taxable, policy.allowDue];
  const valid =
    flags.every((flag) => typeof flag === "boolean") &&
    ["NONE", "WARN", "BLOCK"].includes(policy.itemAlert) &&
    ["NONE", "PACK_TAX"].includes(policy.taxSchedule) &&
    typeof policy.pctCode === "string" &&
    Array.isArray(policy.suppliers);
  if (!valid) throw new Error(INVALID_POLICY);
}

function checkTaxSchedule({ taxSchedule, taxable, packSalesTax }: ItemPolicy) {
  const consistent = taxSchedule === "PACK_TAX" ? taxable : Number(packSalesTax) === 0;
  if (!consistent) throw new Error("Invalid item tax schedule. Sync this product.");
}

function checkDiscountLimit(policy: ItemPolicy) {
  const kept = (100 - Number(policy.saleDiscountPercent)) * (100 - Number(policy.secondaryDiscountPercent));
  if (100 - kept / 100 > Number(policy.maxSaleDiscountPercent) + 0.0000001) {
    throw new Error("Configured sequential discounts exceed maximum sale discount.");
  }
}

export function refuseBlockedItem(name: string, policy: ItemPolicy | undefined) {
  if (policy?.itemAlert === "BLOCK") throw new Error(`${name} is blocked for sale.`);
}

/** The base units in the pack that the policy's prices and taxes are given for. */
export function policyPackFactor(item: Described): number {
  const stockUnits = stockUnitConfigOf(item);
  const config = stockUnits ?? packagingConfigOf(item);
  if (!config) {
    if (item.details?.stockUnitConfig != null || item.details?.retailPackagingConfig != null) {
      throw new Error("Invalid pack configuration. Sync this product.");
    }
    return 1;
  }
  const pricedPack = stockUnits?.units.find((unit) => unit.code === stockUnits.pricing?.priceUnit);
  return pricedPack?.factor ?? Math.max(...config.units.map((unit) => unit.factor));
}

export function retailUnitPrice(
  product: Described & Pick<CounterProduct, "unitPrice" | "retailPrice">,
): number {
  const policy = parseItemPolicy(product);
  if (policy) return Number(policy.retailPrice) / policyPackFactor(product);
  return product.retailPrice ?? product.unitPrice;
}
