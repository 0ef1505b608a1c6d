import { randomUUID } from "node:crypto";
import { requireInteger, requireProduct, requireStore, requireText } from "../../checks";
import { type Request, refuse } from "../../router";
import type { CloudState, Document, Product } from "../../state";
import { now } from "../../values";
import { adjustStock, type Cause, movementsOf, saveBatch, setStock } from "../../writes";
import { inventoryRoute, oncePerKey, pageOf, passes } from "./common";
import { findProducts, productView } from "./product-fields";

const BATCH_PAGE_SIZE = 50;

export const batchesOf = (state: CloudState, productId: string) =>
  Object.values(state.batches).filter((batch) => batch.productId === productId);

/** Adds stock, in a new batch when its details are given; returns that batch's id. */
export function receiveStock(
  state: CloudState,
  productId: string,
  quantity: number,
  cause: Cause,
  details?: Document,
) {
  const { id: storeId, merchantId } = state.store;
  const batch =
    details &&
    saveBatch(state, {
      id: randomUUID(),
      merchantId,
      storeId,
      productId,
      batchNo: details.batchNo ?? "",
      expiryDate: details.expiryDate ?? null,
      availableQty: 0,
      receivedAt: now(),
      status: "ACTIVE",
    });
  adjustStock(state, productId, quantity, batch?.id, cause);
  return batch?.id;
}

/** Takes stock, from the batches that expire first. */
function removeStock(state: CloudState, productId: string, quantity: number, cause: Cause) {
  let left = quantity;
  for (const batch of batchesOf(state, productId).sort((a, b) =>
    `${a.expiryDate}`.localeCompare(`${b.expiryDate}`),
  )) {
    const taken = Math.min(left, batch.availableQty);
    if (taken > 0) saveBatch(state, { ...batch, availableQty: batch.availableQty - taken });
    left -= taken;
  }
  adjustStock(state, productId, -quantity, undefined, cause);
}

function stockStatus(state: CloudState, { id }: Product) {
  const { quantity, lowStockThreshold } = state.stock[id];
  if (quantity <= 0) return "OUT_OF_STOCK";
  return quantity <= lowStockThreshold ? "LOW_STOCK" : "IN_STOCK";
}

function inventoryRow(state: CloudState, product: Product) {
  return { id: product.id, ...state.stock[product.id], product: productView(state, product) };
}

function adjust({ state, params, body }: Request) {
  const product = requireProduct(state, params.id);
  requireStore(state, body.storeId);
  const current = state.stock[product.id].quantity;
  const amount = requireInteger(body, "quantity");
  const cause = { type: requireText(body, "type"), reason: requireText(body, "reason") };
  const difference =
    { ADD: amount, REMOVE: -amount, SET: amount - current }[cause.type] ?? refuse(400, "type is not known");
  const setup = product.retailPackagingConfig ?? product.stockUnitConfig;
  if (setup && setup.version !== body.stockUnitVersion)
    refuse(409, "Stock units changed. Reload this product.");
  if (body.expectedQuantity !== current) refuse(409, "Stock changed. Reload this product.");
  if (current + difference < 0) refuse(400, "Stock cannot fall below zero");

  if (difference < 0) removeStock(state, product.id, -difference, cause);
  if (difference > 0) receiveStock(state, product.id, difference, cause);
  setStock(state, product.id, current + difference, body.lowStockThreshold);
  return inventoryRow(state, product);
}

/** Assigns stock that lies in no batch to a new one. */
function reconcile({ state, params, body }: Request) {
  const product = requireProduct(state, params.id);
  const quantity = requireInteger(body, "quantity", 1);
  const assigned = batchesOf(state, product.id).reduce((sum, batch) => sum + batch.availableQty, 0);
  if (assigned + quantity > state.stock[product.id].quantity)
    refuse(409, "Stock changed. Reload this product.");
  adjustStock(state, product.id, -quantity, undefined, { type: "BATCH_RECONCILIATION" });
  return { batchId: receiveStock(state, product.id, quantity, { type: "BATCH_RECONCILIATION" }, body) };
}

export const inventoryRoutes = [
  inventoryRoute("GET", "/inventory", ({ state, query }) => {
    const all = findProducts(state, "").filter(({ archivedAt }) => !archivedAt);
    const count = (status: string) => all.filter((product) => stockStatus(state, product) === status).length;
    const found = findProducts(state, query.get("search")).filter(
      (product) => !product.archivedAt && passes(query.get("stockStatus"), stockStatus(state, product)),
    );
    const counts = {
      inStock: count("IN_STOCK"),
      lowStock: count("LOW_STOCK"),
      outOfStock: count("OUT_OF_STOCK"),
    };
    return {
      data: pageOf(found, query).map((product) => inventoryRow(state, product)),
      meta: { total: found.length, totalProducts: all.length, ...counts },
    };
  }),

  inventoryRoute("GET", "/inventory/:id", ({ state, params }) =>
    inventoryRow(state, requireProduct(state, params.id)),
  ),

  inventoryRoute("GET", "/inventory/:id/movements", ({ state, params }) =>
    movementsOf(state)
      .filter(({ productId }) => productId === params.id)
      .reverse(),
  ),

  inventoryRoute("GET", "/inventory/:id/batches", ({ state, params, query }) => {
    const batches = batchesOf(state, requireProduct(state, params.id).id);
    const rest = batches.slice(batches.findIndex(({ id }) => id === query.get("afterId")) + 1);
    const data = rest.slice(0, BATCH_PAGE_SIZE);
    return { data, hasMore: rest.length > data.length, nextAfterId: data.at(-1)?.id ?? null };
  }),

  inventoryRoute("POST", "/inventory/:id/adjust", oncePerKey(adjust)),
  inventoryRoute("POST", "/inventory/:id/batches", oncePerKey(reconcile)),
];
