import { firstText, objectOrEmpty, textOrEmpty } from "../bridge/values";
import { attributesOf, parseItemPolicy } from "./item-policy";
import { isExactPrice } from "./money";
import { stockUnitConfigOf } from "./stock-units";
import type { CartLine, CounterProduct, Described } from "./types";

const RETAIL_TYPES = [
  "general_store",
  "grocery",
  "grocery_store",
  "dairy",
  "dairy_store",
  "clothing_apparel",
];

function normalizeMerchantType(type: unknown): string {
  return textOrEmpty(type).toLowerCase().replaceAll("-", "_");
}

export function isRetailMerchantType(type: unknown): boolean {
  return RETAIL_TYPES.includes(normalizeMerchantType(type));
}

export function isClothingMerchantType(type: unknown): boolean {
  return normalizeMerchantType(type) === "clothing_apparel";
}

export function isDairyMerchantType(type: unknown): boolean {
  return ["dairy", "dairy_store"].includes(normalizeMerchantType(type));
}

export function isPharmacyItem(item: Described): boolean {
  return item.pharmacy?.enabled === true;
}

/** A detail of the product, else the attribute of that name. A cost price that was cleared stays cleared. */
export function productDetailValue(item: Described, key: string): unknown {
  const details = item.details ?? {};
  if (key === "costPrice" && key in details) return details.costPrice;
  return details[key] ?? attributesOf(item)[key];
}

/** The price of one base unit, when the product has stock units that say what that is. */
export function configuredBasePrice(product: CounterProduct): number | undefined {
  const config = stockUnitConfigOf(product);
  if (!config) return undefined;
  if (config.pricing) return Number(config.pricing.loosePrice);
  const price = product.salePrice ?? product.unitPrice;
  return isExactPrice(price) ? price : undefined;
}

export function saleUnitPrice(product: CounterProduct): number {
  if (parseItemPolicy(product)) {
    return Number(
      stockUnitConfigOf(product)?.pricing?.loosePrice ?? product.retailPrice ?? product.unitPrice,
    );
  }
  if (!isPharmacyItem(product)) return product.unitPrice;
  return configuredBasePrice(product) ?? product.salePrice ?? product.unitPrice;
}

function attribute(item: Described, key: string): string {
  return firstText(attributesOf(item)[key], item.details?.[key]);
}

function labelled(label: string, value: unknown): string {
  return textOrEmpty(value) && `${label}${textOrEmpty(value)}`;
}

function keyParts(item: Described, pharmacy: boolean): string[] {
  const keys = pharmacy ? ["strength", "dosageForm", "packSize"] : ["size", "color"];
  return keys.map((key) => attribute(item, key)).filter(Boolean);
}

function pharmacyParts(item: Described): string[] {
  const { prescriptionRequired, controlledDrug } = attributesOf(item);
  return [
    ...keyParts(item, true),
    prescriptionRequired === true ? "Prescription required" : "",
    controlledDrug === true ? "Controlled drug" : "",
  ];
}

function retailParts(item: Described): string[] {
  const variants = Object.entries(objectOrEmpty(attributesOf(item).variantValues))
    .map(([key, value]) => labelled(`${key}: `, value))
    .filter(Boolean);
  return [
    ...(variants.length > 0 ? variants : [attribute(item, "variantLabel")]),
    labelled("Size ", attribute(item, "size")),
    labelled("Color ", attribute(item, "color")),
    ...["capacity", "flavour", "weight"].map((key) => labelled(`${key}: `, attribute(item, key))),
  ];
}

function summaryParts(item: Described, pharmacy: boolean): string[] {
  return [...new Set(pharmacy ? pharmacyParts(item) : retailParts(item))].filter(Boolean);
}

/** What tells this product from its siblings: "500 mg / Tablet" or "Size M / Color Blue". */
export function variantSummary(item: Described, pharmacy = isPharmacyItem(item)): string {
  return summaryParts(item, pharmacy).join(" / ");
}

/** The name, with the variant in brackets unless the name already tells it. */
export function productDisplayName(product: Described & { name: string }): string {
  const pharmacy = isPharmacyItem(product);
  const parts = summaryParts(product, pharmacy);
  const name = product.name.toLowerCase();
  const allInName = (texts: string[]) =>
    texts.length > 0 && texts.every((text) => name.includes(text.toLowerCase()));
  const label = [attribute(product, "variantLabel")].filter(Boolean);
  const told = parts.length === 0 || [label, keyParts(product, pharmacy), parts].some(allInName);
  return told ? product.name : `${product.name} (${parts.join(" / ")})`;
}

/** In a pharmacy a line reads as its brand and strength. */
export function lineDisplayName(line: CartLine, pharmacyMode = false): string {
  if (!pharmacyMode && !isPharmacyItem(line)) return line.name;
  let name = line.name;
  for (const suffix of [` (${variantSummary(line, true)})`, ` (${attribute(line, "packSize")})`]) {
    if (name.endsWith(suffix)) name = name.slice(0, -suffix.length);
  }
  const strength = attribute(line, "strength");
  return name.toLowerCase().includes(strength.toLowerCase()) ? name : `${name} ${strength}`;
}

export function exactCodeMatches<T extends CounterProduct>(products: T[], text: string): T[] {
  const code = text.trim().toLowerCase();
  const isCode = (value?: string) => code !== "" && value?.trim().toLowerCase() === code;
  return products.filter((product) => isCode(product.barcode) || isCode(product.sku));
}

export function packagingNotice(product: CounterProduct): string {
  if (isPharmacyItem(product) || !product.details?.retailPackagingConfig || product.retailPackagingEnabled)
    return "";
  return "Pack/carton sales are not supported by the current POS API. Quantity and price here are base-unit only; use the approved supported sales channel for packaged sales.";
}
