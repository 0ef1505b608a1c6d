import { randomUUID } from "node:crypto";
import { requireInteger, requireList, requireProduct, requireText } from "../../checks";
import { type Request, refuse } from "../../router";
import { type CloudState, type Document, featureState } from "../../state";
import { minorMoney, minorUnits, now } from "../../values";
import { adjustStock } from "../../writes";
import { oncePerKey, passes, purchasingRoute, requireMoney, serialNumber } from "./common";
import { batchesOf } from "./inventory";
import { checkSelections } from "./purchases";
import { requireVendor } from "./vendors";

export const returnsOf = featureState<Document[]>("vendor-returns", () => []);

function returnedLine(state: CloudState, item: Document) {
  const product = requireProduct(state, item.productId);
  const quantity = requireInteger(item, "quantity", 1);
  checkSelections(product.stockUnitConfig, item.unitSelections, quantity);
  const batches = batchesOf(state, product.id).filter(({ availableQty }) => availableQty > 0);
  const batch = batches.find(({ id }) => id === item.batchId);
  if (batches.length > 0 && !batch) refuse(400, `Choose the batch of ${product.name} to return.`);
  const available = batch?.availableQty ?? state.stock[product.id].quantity;
  if (quantity > available) refuse(400, `Only ${available} of ${product.name} can be returned.`);
  return {
    productId: product.id,
    quantity,
    batchId: batch?.id,
    cost: minorUnits(requireMoney(item.unitCost, "unitCost")) * quantity,
  };
}

function returnStock({ state, body }: Request) {
  const vendor = requireVendor(state, body.vendorId);
  const lines = requireList(body, "items").map((item) => returnedLine(state, item));
  const record = {
    id: randomUUID(),
    returnNumber: serialNumber("RET", returnsOf(state).length),
    vendorId: vendor.id,
    vendorName: vendor.name,
    referenceNumber: body.referenceNumber || null,
    reason: requireText(body, "reason"),
    returnedAt: now(),
    itemCount: lines.length,
    subtotalCost: minorMoney(lines.reduce((sum, line) => sum + line.cost, 0)),
  };
  for (const { productId, quantity, batchId } of lines) {
    adjustStock(state, productId, -quantity, batchId, {
      type: "PURCHASE_RETURN",
      reason: record.returnNumber,
    });
  }
  returnsOf(state).unshift(record);
  return record;
}

export const returnRoutes = [
  purchasingRoute("GET", "/purchases/returns", ({ state, query }) => {
    const data = returnsOf(state).filter(({ vendorId }) => passes(query.get("vendorId"), vendorId));
    const totalItems = data.reduce((sum, record) => sum + record.itemCount, 0);
    const totalCost = minorMoney(data.reduce((sum, record) => sum + minorUnits(record.subtotalCost), 0));
    return { data, meta: { total: data.length, totalItems, totalCost } };
  }),

  purchasingRoute("POST", "/purchases/returns", oncePerKey(returnStock)),
];
