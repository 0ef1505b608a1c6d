import { sum } from "../../bridge/values";
import { refuseUnless } from "../errors";
import { capitalize, joinPresent, unitLabel } from "../format";
import { attribute, findUnit, isWholeQuantity, PIECE_UNITS, unitSetupOf } from "../product";
import { cloud, readPendingRequest } from "../requests";
import type { InventoryRow, ManagementStore, Product, UnitLevel, UnitSetup } from "../types";

export type AdjustmentType = "ADD" | "REMOVE" | "SET";

/** So many of one unit, as typed. */
export interface UnitEntry {
  code: string;
  amount: string;
}

type Merchant = { medicine: boolean; generalStore: boolean; footwear: boolean };

export const inventoryPath = (productId: string) => `/merchant/inventory/${productId}`;

export function adjustStockMath(current: number, amount: number, type: AdjustmentType) {
  const next = { SET: amount, ADD: current + amount, REMOVE: current - amount }[type];
  const valid =
    [current, amount, next].every((value) => isWholeQuantity(value)) && (type === "SET" || amount > 0);
  return { base: amount, next, valid };
}

/** The base units entered; not a number unless every amount is one. */
export function enteredQuantity(entries: UnitEntry[], units: UnitLevel[]): number {
  const factorOf = (code: string) => units.find((unit) => unit.code === code)?.factor ?? Number.NaN;
  return sum(entries, ({ code, amount }) =>
    /^\d+$/.test(amount) ? Number(amount) * factorOf(code) : Number.NaN,
  );
}

function merchantOf({ merchantType }: ManagementStore): Merchant {
  const { key = "", name = "" } = merchantType ?? {};
  refuseUnless(key || name, "Merchant type could not be verified. Reload before adjusting stock.");
  const kind = key.toLowerCase().replaceAll("-", "_");
  return {
    medicine: /pharma|medicine|medical|drug/i.test(`${key} ${name}`),
    generalStore: ["general_store", "grocery", "grocery_store"].includes(kind),
    footwear: kind === "footwear",
  };
}

function isUsable(setup: UnitSetup): boolean {
  const distinct = new Set(setup.units.map(({ code }) => code)).size === setup.units.length;
  const factorsFit = setup.units.every(({ factor }) => isWholeQuantity(factor, 1));
  return Boolean(setup.version) && findUnit(setup, setup.baseUnit)?.factor === 1 && distinct && factorsFit;
}

/** The units in which the product's stock may be entered. No pack size is ever assumed. */
export function adjustmentUnits(product: Product, merchant: Merchant) {
  const setup = unitSetupOf(product);
  const pairUnit = merchant.footwear ? product.article?.baseUnit : undefined;
  const all = setup?.units ?? [{ code: "BASE", label: capitalize(pairUnit ?? "Unit"), factor: 1 }];
  const sealedOnly = !product.retailPackagingConfig && setup?.entryPolicy?.looseSaleAllowed === false;
  const needsSetup = merchant.medicine || merchant.generalStore || (merchant.footwear && !pairUnit);
  return {
    setup,
    sealedOnly,
    verified: setup ? isUsable(setup) : !needsSetup,
    baseLabel: unitLabel(findUnit(setup, setup?.baseUnit) ?? all[0]),
    entryUnits: all
      .filter(({ code }) => !sealedOnly || !PIECE_UNITS.includes(code))
      .sort((a, b) => b.factor - a.factor),
  };
}

function describeProduct(product: Product, merchant: Merchant): string {
  const profile = product.retailPackagingConfig ? "PACKAGED" : attribute(product, "productProfile");
  const byMerchant = merchant.footwear ? "Footwear" : merchant.medicine ? "Medicine" : "Item";
  const kind =
    { PACKAGED: "Packaged item", SIZE_MODEL: "Size / model item", SIMPLE: "Simple item" }[profile] ??
    byMerchant;
  const variant =
    Object.values(product.attributes?.variantValues ?? {}).join(" / ") || attribute(product, "variantLabel");
  return joinPresent([kind, variant, product.sku], " · ");
}

export type AdjustmentSubject = Awaited<ReturnType<typeof loadAdjustmentSubject>>;

export async function loadAdjustmentSubject(productId: string) {
  const [row, store] = await Promise.all([
    cloud.get<InventoryRow>(inventoryPath(productId)),
    cloud.get<ManagementStore>("/merchant/store"),
  ]);
  refuseUnless(
    row.productId === productId && row.product?.id === productId,
    "Inventory product mismatch. Reload before adjusting stock.",
  );
  const merchant = merchantOf(store);
  const pending = await readPendingRequest("adjust");
  refuseUnless(
    !pending || pending.productId === productId,
    "Another product has an adjustment awaiting confirmation. Reopen that product before adjusting more stock.",
  );
  return {
    row,
    pending,
    description: describeProduct(row.product, merchant),
    ...adjustmentUnits(row.product, merchant),
  };
}

export function adjustmentRequest(
  { row, setup }: AdjustmentSubject,
  type: AdjustmentType,
  quantity: number,
  reason: string,
  notes: string,
) {
  refuseUnless(row.storeId, "Inventory store could not be verified. Reload before adjusting stock.");
  return {
    type,
    quantity,
    stockUnitVersion: setup?.version,
    expectedQuantity: row.quantity,
    storeId: row.storeId,
    idempotencyKey: crypto.randomUUID(),
    reason: joinPresent([reason, notes.trim()], ": "),
    lowStockThreshold: row.lowStockThreshold,
  };
}
