// Every write of a product, category, register, stock figure or batch goes through here, so that each
// reaches the counters through the changes feed.
import { randomUUID } from "node:crypto";
import { requireProduct } from "./checks";
import {
  type Batch,
  type Category,
  type CloudState,
  type Document,
  featureState,
  type Product,
  type Register,
} from "./state";
import { now } from "./values";

export function recordChange(
  state: CloudState,
  entityType: string,
  entityId: string,
  payload: Document,
  action = "UPDATED",
) {
  state.changes.push({
    version: state.changes.length + 1,
    entityType,
    entityId,
    action,
    storeId: state.store.id,
    updatedAt: now(),
    payload: structuredClone(payload),
  });
}

/** A product with every member that a counter needs, made from the few that are given. */
export function completeProduct(state: CloudState, fields: Partial<Product> & { id: string }): Product {
  const product = {
    storeId: state.store.id,
    categoryId: null,
    name: "",
    sku: null,
    barcode: null,
    regularPrice: "0.00",
    salePrice: null,
    status: "ACTIVE",
    availableToCustomers: true,
    archivedAt: null,
    ...fields,
  };
  return {
    ...product,
    categoryName: state.categories[product.categoryId ?? ""]?.name ?? null,
    effectivePrice: product.salePrice ?? product.regularPrice,
    updatedAt: now(),
  };
}

/** Creates the product, or changes the given members of it. */
export function saveProduct(state: CloudState, fields: Partial<Product> & { id: string }): Product {
  const product = completeProduct(state, { ...state.products[fields.id], ...fields });
  state.products[product.id] = product;
  recordChange(state, "PRODUCT", product.id, product, product.archivedAt ? "ARCHIVED" : "UPDATED");
  if (!state.stock[product.id]) setStock(state, product.id, 0);
  return product;
}

export function saveCategory(state: CloudState, fields: Partial<Category> & { id: string }): Category {
  const blank = { name: "", parentId: null, status: "ACTIVE", sortOrder: 0 };
  const category = { ...(state.categories[fields.id] ?? blank), ...fields, updatedAt: now() };
  state.categories[category.id] = category;
  recordChange(state, "CATEGORY", category.id, category);
  return category;
}

/** A register more for the store, free to be opened. */
export function addRegister(state: CloudState, name: string) {
  const register: Register = {
    id: randomUUID(),
    storeId: state.store.id,
    name,
    status: "AVAILABLE",
    deviceId: null,
    currentSessionId: null,
    updatedAt: now(),
  };
  state.registers.push(register);
  recordChange(state, "REGISTER", register.id, register);
  return register;
}

export function saveRegister(state: CloudState, register: Register, fields: Partial<Register>) {
  Object.assign(register, fields, { updatedAt: now() });
  recordChange(state, "REGISTER", register.id, register);
}

export function saveReceiptSettings(state: CloudState, fields: Document) {
  Object.assign(state.receiptSettings, fields, { updatedAt: now() });
  recordChange(state, "RECEIPT_SETTINGS", state.store.id, { receipt: state.receiptSettings });
}

/** Why a stock figure moved. */
export interface Cause {
  type: string;
  reason?: string;
}

/** Every move of a stock figure, oldest first. */
export const movementsOf = featureState<Document[]>("movements", () => []);

export function setStock(
  state: CloudState,
  productId: string,
  quantity: number,
  threshold?: number,
  cause: Cause = { type: "SET" },
) {
  requireProduct(state, productId);
  const quantityBefore = state.stock[productId]?.quantity ?? 0;
  if (quantity !== quantityBefore) {
    const figures = { quantityBefore, quantityChange: quantity - quantityBefore, quantityAfter: quantity };
    movementsOf(state).push({ id: randomUUID(), productId, createdAt: now(), ...cause, ...figures });
  }
  const lowStockThreshold = threshold ?? state.stock[productId]?.lowStockThreshold ?? 0;
  const stock = { productId, storeId: state.store.id, quantity, lowStockThreshold, updatedAt: now() };
  state.stock[productId] = stock;
  recordChange(state, "INVENTORY", `${productId}:${state.store.id}`, stock);
  return stock;
}

/** Adds to (or takes from) a product's stock, and from one of its batches when that is named. */
export function adjustStock(
  state: CloudState,
  productId: string,
  difference: number,
  batchId?: string,
  cause: Cause = { type: difference < 0 ? "POS_SALE" : "POS_REFUND" },
) {
  if (batchId) {
    const batch = state.batches[batchId];
    saveBatch(state, { ...batch, availableQty: batch.availableQty + difference });
  }
  return setStock(state, productId, (state.stock[productId]?.quantity ?? 0) + difference, undefined, cause);
}

/** Writes the batch alone; the product's stock figure is the caller's to adjust. */
export function saveBatch(state: CloudState, batch: Batch) {
  state.batches[batch.id] = batch;
  recordChange(state, "INVENTORY_BATCH", batch.id, batch);
  return batch;
}
