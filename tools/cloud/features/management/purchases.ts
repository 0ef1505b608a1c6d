import { randomUUID } from "node:crypto";
import { requireAmount, requireInteger, requireList, requireProduct, requireText } from "../../checks";
import { type Request, refuse } from "../../router";
import { type CloudState, type Document, featureState } from "../../state";
import { minorMoney, minorUnits, now } from "../../values";
import { saveBatch } from "../../writes";
import {
  matches,
  oncePerKey,
  passes,
  purchasingRoute,
  requireCurrent,
  requireMoney,
  serialNumber,
} from "./common";
import { receiveStock } from "./inventory";
import { requireVendor } from "./vendors";

export const receiptsOf = featureState<Document[]>("receipts", () => []);

const requireReceipt = (state: CloudState, id: string) =>
  receiptsOf(state).find((receipt) => receipt.id === id) ?? refuse(404, "Receipt not found");

function timeOfDay(day: string | null | undefined) {
  if (!day) return null;
  return /^\d{4}-\d{2}-\d{2}$/.test(day) ? `${day}T00:00:00.000Z` : refuse(400, `${day} is not a date`);
}

/** Refuses selections that are not of the product's current setup, or don't add up to the quantity. */
export function checkSelections(
  setup: Document | undefined,
  selections: Document[] | undefined,
  quantity: number,
) {
  if (!setup && !selections) return;
  if (!selections) refuse(409, "This product requires current unit selections.");
  if (selections.some(({ version }) => version !== setup?.version))
    refuse(409, "Stock units changed. Reload this product.");
  const factorOf = (code: string) => setup?.units.find((unit: Document) => unit.code === code)?.factor;
  const total = selections.reduce((sum, selection) => sum + selection.quantity * factorOf(selection.code), 0);
  if (total !== quantity) refuse(400, "The selected units do not add up to the quantity");
}

function receiptLine(state: CloudState, item: Document) {
  const product = requireProduct(state, item.productId);
  const quantity = requireInteger(item, "quantity", 1);
  const packages: Document[] | undefined = item.packagingSelections;
  checkSelections(
    product.retailPackagingConfig ?? product.stockUnitConfig,
    packages ?? item.unitSelections,
    quantity,
  );
  const cost = packages
    ? packages.reduce(
        (sum, { purchaseCost, quantity: count }) =>
          sum + minorUnits(requireMoney(purchaseCost, "purchaseCost")) * count,
        0,
      )
    : minorUnits(requireMoney(item.unitCost, "unitCost")) * quantity;
  return {
    id: randomUUID(),
    productId: product.id,
    productName: product.name,
    skuSnapshot: product.sku,
    barcodeSnapshot: product.barcode,
    batchNo: item.batchNo || null,
    expiryDate: timeOfDay(item.expiryDate),
    launchDate: timeOfDay(item.launchDate),
    quantity,
    unitCost: minorMoney(cost / quantity),
    lineCost: minorMoney(cost),
  };
}

function receive({ state, body }: Request) {
  const vendor = requireVendor(state, body.vendorId);
  if (vendor.status !== "ACTIVE") refuse(400, "This vendor is paused.");
  const lines = requireList(body, "items").map((item) => receiptLine(state, item));
  const total = lines.reduce((sum, line) => sum + minorUnits(line.lineCost), 0);
  const paid = minorUnits(requireAmount(body, "paidAmount"));
  if (lines.length === 0 || paid > total) refuse(400, "A purchase needs lines, and cannot be overpaid");
  if (paid < total && !body.dueDate) refuse(400, "A purchase on credit needs a due date");

  const receipt: Document = {
    id: randomUUID(),
    receiveNumber: serialNumber("RCV", receiptsOf(state).length),
    vendorId: vendor.id,
    vendorName: vendor.name,
    invoiceNumber: body.invoiceNumber || null,
    invoiceDate: timeOfDay(body.invoiceDate),
    receivedAt: timeOfDay(requireText(body, "receivedAt")),
    dueDate: timeOfDay(body.dueDate),
    notes: body.notes || null,
    itemCount: lines.length,
    subtotalCost: minorMoney(total),
    paidAmount: minorMoney(paid),
    creditAmount: minorMoney(total - paid),
    paymentStatus: paid === total ? "PAID" : paid > 0 ? "PARTIAL" : "UNPAID",
    paymentChannel: body.paymentChannel,
    updatedAt: now(),
  };
  const cause = { type: "PURCHASE_RECEIVED", reason: receipt.receiveNumber };
  receipt.items = lines.map((line) => {
    const batch = state.capabilities.enabled && line.expiryDate ? line : undefined;
    return { ...line, batchId: receiveStock(state, line.productId, line.quantity, cause, batch) };
  });
  receiptsOf(state).unshift(receipt);
  return receipt;
}

function correct({ state, params, body }: Request) {
  const receipt = requireReceipt(state, params.id);
  requireCurrent(receipt, body.expectedUpdatedAt, "This receipt");
  requireText(body, "reason");
  const vendor = requireVendor(state, body.vendorId ?? receipt.vendorId);
  const items = receipt.items.map((line: Document) => {
    const { batchNo, expiryDate, launchDate } =
      requireList(body, "items").find(({ id }) => id === line.id) ?? refuse(400, "A line is missing");
    return { ...line, batchNo, expiryDate: timeOfDay(expiryDate), launchDate: timeOfDay(launchDate) };
  });
  const details = {
    invoiceNumber: body.invoiceNumber,
    invoiceDate: timeOfDay(body.invoiceDate),
    notes: body.notes,
  };
  for (const { batchId, batchNo, expiryDate } of items) {
    if (batchId) saveBatch(state, { ...state.batches[batchId], batchNo: batchNo ?? "", expiryDate });
  }
  return Object.assign(receipt, details, {
    vendorId: vendor.id,
    vendorName: vendor.name,
    items,
    updatedAt: now(),
  });
}

export const purchaseRoutes = [
  purchasingRoute("GET", "/purchases/capabilities", ({ state }) => ({
    idempotentMutations: true,
    batchReconciliationV1: true,
    inventoryAdjustmentV1: true,
    retailReceivingV1: true,
    pharmacy: { enabled: state.capabilities.enabled },
    itemDate: { kind: state.merchant.type.key === "clothing_apparel" ? "LAUNCH" : "EXPIRY" },
  })),

  purchasingRoute("GET", "/purchases", ({ state, query }) => ({
    data: receiptsOf(state)
      .filter(({ vendorId }) => passes(query.get("vendorId"), vendorId))
      .filter(({ receiveNumber, invoiceNumber, vendorName }) =>
        matches(query.get("search"), receiveNumber, invoiceNumber, vendorName),
      )
      .map(({ items: _items, ...summary }) => summary),
  })),

  purchasingRoute("POST", "/purchases/receivings", oncePerKey(receive)),
  purchasingRoute("GET", "/purchases/:id", ({ state, params }) => requireReceipt(state, params.id)),
  purchasingRoute("PATCH", "/purchases/:id/metadata", correct),
];
