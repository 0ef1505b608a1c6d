import { debugRecord } from "../bridge/debug-log";
import { raise } from "../bridge/events";
import { invokeLogged } from "../bridge/native";
import { requireOnline } from "../bridge/permissions";
import { createStore } from "../bridge/store";
import { createQueue, listOrEmpty, numberOrZero, objectOrEmpty, textOrEmpty } from "../bridge/values";
import type { CounterProduct } from "../pricing";

interface CacheRefresh {
  databaseUpdated: boolean;
  stockReady?: boolean;
  stockError?: string | null;
}

const CHANGING_OPERATIONS = ["catalog_create", "catalog_update", "receive", "return", "adjust", "reconcile"];
const CHANGING_PATHS: Record<string, RegExp | undefined> = {
  management_request: /^\/merchant\/purchases\/[^/]+\/metadata$/,
  catalog_request: /^\/merchant\/(products|(pharmacy|retail)\/families)(\/|$)/,
};

const inOrder = createQueue();

/** How often the local catalogue has changed since the page loaded. */
export const catalogUpdateCount = createStore(0);

export function announceCatalogUpdate(detail: CacheRefresh) {
  catalogUpdateCount.set(catalogUpdateCount.get() + 1);
  raise("brimvale:catalog-updated", detail);
}

export function isCatalogChangingOperation(operation: string, payload: unknown): boolean {
  if (CHANGING_OPERATIONS.includes(operation)) return true;
  const request = objectOrEmpty(payload);
  const [path] = textOrEmpty(request.path).split("?");
  const writes = ["POST", "PATCH", "DELETE"].includes(textOrEmpty(request.method));
  return writes && !path.endsWith("/correction-preview") && (CHANGING_PATHS[operation]?.test(path) ?? false);
}

/** Pulls a change made in the cloud into the local tables. Never fails: a sync run makes up for it. */
export function refreshManagementCache(): Promise<CacheRefresh | null> {
  return inOrder(async () => {
    try {
      const reply = await invokeLogged<CacheRefresh | null>("pos_refresh_management_cache");
      if (reply?.databaseUpdated !== true) throw new Error("Local database refresh was not confirmed");
      announceCatalogUpdate(reply);
      if (reply.stockReady !== true) raise("brimvale:management-cache-pending");
      return reply;
    } catch (error) {
      debugRecord("management.cache.pending", { error });
      raise("brimvale:management-cache-pending");
      return null;
    }
  });
}

/** Runs a management operation in the cloud; the counter sees its effect by the time this returns. */
export async function invokePharmacyOperation<T = unknown>(
  operation: string,
  payload: unknown,
  productId?: string,
) {
  if (!/^(pending|ack)_/.test(operation)) requireOnline(navigator.onLine);
  const args = { operation, payload, productId: productId ?? null };
  const reply = await invokeLogged<T>("pos_pharmacy_operation", args);
  if (isCatalogChangingOperation(operation, payload)) await refreshManagementCache();
  return reply;
}

export async function searchManagementProducts(search: string): Promise<CounterProduct[]> {
  const reply = objectOrEmpty(await invokePharmacyOperation("management_search", { search }));
  return listOrEmpty(reply.data)
    .map(objectOrEmpty)
    .map((product) => ({
      id: textOrEmpty(product.id),
      name: textOrEmpty(product.name),
      sku: textOrEmpty(product.sku),
      barcode: textOrEmpty(product.barcode),
      unitPrice: numberOrZero(product.salePrice ?? product.regularPrice),
      stock: numberOrZero(objectOrEmpty(listOrEmpty(product.inventory)[0]).quantity),
      details: product,
    }));
}
