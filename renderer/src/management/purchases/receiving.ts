// A purchase while it is entered, and the request that posts it.
import { numberOrZero, sum } from "../../bridge/values";
import { businessDateKey, isExactPrice, roundMoney, toPaisa } from "../../pricing";
import { INVALID_DATE, isEmptyOrValidDate, isValidIsoDate } from "../common/typed-date";
import { refuseUnless } from "../errors";
import { unitLabel, utcDay } from "../format";
import { attribute, findUnit, packageUnitCode, unitSetupOf } from "../product";
import type { Product, UnitSetup } from "../types";
import { dateKey, dateWord, type ReceivingMode, requireDateSaving } from "./receiving-mode";
import { supplierTermsForReceiving } from "./supplier-terms";

export interface ReceivingLine {
  lineId: string;
  productId: string;
  name: string;
  sku?: string | null;
  barcode?: string | null;
  /** In base units, as is the cost. */
  quantity: number;
  unitCost: number;
  /** The unit in which the line is entered. */
  unitCode?: string;
  setup?: UnitSetup;
  isRetailPackaged: boolean;
  batchNo: string;
  /** The expiry or the launch date. */
  date: string;
  requiresBatch: boolean;
  policySupplierId?: string;
  supplierDays?: number;
  supplierDiscountPercent: number;
  isBonus: boolean;
}

export interface PurchaseDraft {
  vendorId: string;
  invoiceNumber: string;
  invoiceDate: string;
  receivedAt: string;
  notes: string;
  lines: ReceivingLine[];
  paymentType: "FULL" | "PARTIAL" | "CREDIT";
  paymentChannel: string;
  paidAmount: number;
  dueDate: string;
}

export function newPurchase(vendorId = ""): PurchaseDraft {
  const dates = { invoiceDate: utcDay(new Date()), receivedAt: businessDateKey(), dueDate: "" };
  return {
    vendorId,
    invoiceNumber: "",
    notes: "",
    lines: [],
    paymentType: "FULL",
    paymentChannel: "CASH",
    paidAmount: 0,
    ...dates,
  };
}

export const factorOf = ({ setup, unitCode }: Pick<ReceivingLine, "setup" | "unitCode">) =>
  findUnit(setup, unitCode)?.factor ?? 1;
export const packagesOf = (line: ReceivingLine) => line.quantity / factorOf(line);
export const rateOf = (line: ReceivingLine) => Number((line.unitCost * factorOf(line)).toFixed(4));
export const lineTotal = (line: ReceivingLine) => roundMoney(line.quantity * line.unitCost);
export const unitNameOf = ({ setup, unitCode }: ReceivingLine) => unitLabel(findUnit(setup, unitCode));
export const baseNameOf = ({ setup }: ReceivingLine) =>
  setup ? unitLabel(findUnit(setup, setup.baseUnit)).toLowerCase() : "units";

function needsBatch(product: Product, batchTracked: boolean): boolean {
  const isSupply =
    product.retailPackagingConfig &&
    attribute(product, "pharmacyProductKind") === "SUPPLY" &&
    ["PACKAGED", "SIZE_MODEL", "SIMPLE"].includes(attribute(product, "productProfile"));
  return (batchTracked && !isSupply) || product.attributes?.expiryTracking === true;
}

/** The product's line, followed by a line for the bonus when its supplier offers one. */
export function linesForProduct(
  product: Product,
  supplierId: string,
  batchTracked: boolean,
): ReceivingLine[] {
  const terms = supplierTermsForReceiving(product, supplierId);
  const unit = { setup: unitSetupOf(product), unitCode: packageUnitCode(product) };
  const line: ReceivingLine = {
    lineId: crypto.randomUUID(),
    productId: product.id,
    ...{ name: product.name, sku: product.sku, barcode: product.barcode },
    ...unit,
    isRetailPackaged: Boolean(product.retailPackagingConfig),
    quantity: terms?.quantity ?? factorOf(unit),
    unitCost: terms?.unitCost ?? numberOrZero(product.costPrice),
    batchNo: "",
    date: "",
    requiresBatch: Boolean(terms?.bonusQuantity) || needsBatch(product, batchTracked),
    policySupplierId: terms && supplierId,
    supplierDays: terms?.days,
    supplierDiscountPercent: terms?.discountPercent ?? 0,
    isBonus: false,
  };
  if (!terms?.bonusQuantity) return [line];
  const free = { quantity: terms.bonusQuantity, unitCost: 0, supplierDiscountPercent: 0, isBonus: true };
  return [line, { ...line, ...free, lineId: crypto.randomUUID(), name: `${line.name} (Bonus)` }];
}

export function purchaseTotals({ lines, paymentType, paidAmount }: PurchaseDraft) {
  const subtotal = sum(lines, (line) => toPaisa(lineTotal(line))) / 100;
  const paid = { FULL: subtotal, CREDIT: 0, PARTIAL: paidAmount }[paymentType];
  return { subtotal, paid, balance: Math.max(roundMoney(subtotal - paid), 0) };
}

/** The due date as it is, or else the one that the supplier's credit days give. */
export function defaultDueDate({
  dueDate,
  paymentType,
  invoiceDate,
  vendorId,
  lines,
}: PurchaseDraft): string {
  const days = lines.find((line) => line.policySupplierId === vendorId && line.supplierDays)?.supplierDays;
  if (dueDate || paymentType === "FULL" || !days || !isValidIsoDate(invoiceDate)) return dueDate;
  return utcDay(new Date(Date.parse(invoiceDate) + days * 86_400_000));
}

function checkLines({ lines }: PurchaseDraft) {
  refuseUnless(
    lines.every((line) => Number.isInteger(packagesOf(line)) && line.quantity >= 1),
    "Enter a receiving quantity of at least 1 for every product.",
  );
  refuseUnless(
    lines.every((line) => isExactPrice(line.unitCost * (line.isRetailPackaged ? factorOf(line) : 1))),
    "The package rate must convert to a base-unit cost with at most two decimal places. Select the base unit to enter the exact supported cost.",
  );
}

function checkPayment(draft: PurchaseDraft) {
  const { subtotal, paid } = purchaseTotals(draft);
  refuseUnless(Number.isFinite(paid) && paid >= 0, "Enter a valid paid amount.");
  refuseUnless(paid <= subtotal, "Paid amount cannot be greater than purchase total.");
  refuseUnless(
    draft.paymentType === "FULL" || draft.dueDate,
    "Payment due date is required for partial or credit purchase.",
  );
}

function checkBatches({ lines }: PurchaseDraft, mode: ReceivingMode) {
  refuseUnless(
    !mode.batchTracked || lines.every(({ setup }) => setup),
    "Configure and confirm stock units for every product before receiving pharmacy stock.",
  );
  refuseUnless(
    mode.launch || lines.every(({ requiresBatch, date }) => !requiresBatch || date),
    "Enter expiry date for every required paid and bonus receiving row. Batch number is optional.",
  );
  requireDateSaving(mode);
  const identities = lines.map((line) =>
    JSON.stringify([line.productId, line.batchNo.trim(), line.date, line.unitCost.toFixed(6)]),
  );
  refuseUnless(
    new Set(identities).size === lines.length,
    `The same product, batch, ${dateWord(mode)} and cost appears twice. Combine its quantity in one row, or enter the different batch details.`,
  );
}

function itemOf(line: ReceivingLine, mode: ReceivingMode) {
  const { productId, quantity, setup, isRetailPackaged } = line;
  const selection = { code: line.unitCode, quantity: packagesOf(line), version: setup?.version };
  const item = {
    productId,
    quantity,
    batchNo: line.batchNo.trim() || null,
    [dateKey(mode)]: line.date || null,
  };
  if (isRetailPackaged)
    return {
      ...item,
      unitCost: 0,
      packagingSelections: [{ ...selection, purchaseCost: rateOf(line).toFixed(2) }],
    };
  return { ...item, unitCost: roundMoney(line.unitCost), ...(setup && { unitSelections: [selection] }) };
}

/** The request that posts the purchase; throws what is wrong with it. */
export function receivingBody(draft: PurchaseDraft, mode: ReceivingMode) {
  const { vendorId, invoiceDate, receivedAt, dueDate, lines, paymentChannel } = draft;
  refuseUnless(
    isValidIsoDate(receivedAt) &&
      [invoiceDate, dueDate, ...lines.map(({ date }) => date)].every(isEmptyOrValidDate),
    INVALID_DATE,
  );
  refuseUnless(vendorId && lines.length > 0, "Vendor and at least one product are required.");
  checkLines(draft);
  checkPayment(draft);
  checkBatches(draft, mode);
  return {
    vendorId,
    invoiceNumber: draft.invoiceNumber.trim(),
    invoiceDate: invoiceDate || null,
    receivedAt,
    paidAmount: purchaseTotals(draft).paid,
    paymentChannel,
    dueDate: draft.paymentType === "FULL" ? null : dueDate,
    notes: draft.notes.trim(),
    items: lines.map((line) => itemOf(line, mode)),
  };
}
