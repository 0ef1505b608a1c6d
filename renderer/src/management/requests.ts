// Every read and write of the back office goes to the cloud through the native side. Nothing is queued.
import { errorText, friendlyErrorText } from "../bridge/errors";
import { raise } from "../bridge/events";
import { isObject, type JsonObject, listOrEmpty } from "../bridge/values";
import { invokePharmacyOperation } from "../state/catalog-updates";
import type { ManagementStore } from "./types";

export type StockOperation = "receive" | "return" | "adjust";

export interface RequestOptions {
  method?: "GET" | "POST" | "PATCH" | "DELETE";
  body?: unknown;
  signal?: AbortSignal;
}

export class ManagementError extends Error {
  constructor(
    message: string,
    /** The cloud's HTTP status, when it answered. */
    readonly status?: number,
    /** False when the page itself held the request back. */
    readonly sent = true,
  ) {
    super(message);
  }
}

/** Whether a write that failed like this may have happened all the same. */
export function isUnconfirmed(error: unknown): boolean {
  return !(error instanceof ManagementError) || (error.sent && (error.status ?? 500) >= 500);
}

const MANAGEMENT_PATH =
  /^\/merchant\/((purchases|vendors)([/?]|$)|inventory(\/|$)|pos\/products\/search|store(\?|$))/;

let managementStore: ManagementStore | undefined;
const confirmedKeys = new Map<StockOperation, string>();

/** The reply to the last request for "/merchant/store". */
export function readManagementStore() {
  return managementStore;
}

/** Runs a named operation; a failure carries its HTTP status. */
export async function runOperation<T>(
  operation: string,
  payload: unknown = {},
  productId?: string,
): Promise<T> {
  try {
    return await invokePharmacyOperation<T>(operation, payload, productId);
  } catch (failure) {
    const status = /API error (\d{3})/.exec(errorText(failure))?.[1];
    // The native side rejects with plain text; an error object is the page's own refusal.
    throw new ManagementError(
      errorText(failure),
      status ? Number(status) : undefined,
      typeof failure === "string",
    );
  }
}

/** The request that the native side keeps until its outcome has been seen. */
export async function readPendingRequest(operation: StockOperation): Promise<JsonObject | undefined> {
  const record = await runOperation<{ payload?: unknown } | null>(`pending_${operation}`);
  return isObject(record?.payload) ? record.payload : undefined;
}

async function runStockOperation<T>(operation: StockOperation, body: unknown, productId?: string) {
  const reply = await runOperation<T>(operation, body, productId).catch((error) => {
    if (operation === "return") raise("brimvale:purchase-return-pending");
    throw error;
  });
  const key = (await readPendingRequest(operation))?.idempotencyKey;
  if (typeof key === "string") confirmedKeys.set(operation, key);
  return reply;
}

/** Lets the native side forget a confirmed stock operation, so that the next one can be made. */
export async function acknowledgeStockOperation(operation: StockOperation) {
  const idempotencyKey = confirmedKeys.get(operation);
  if (!idempotencyKey) return;
  await runOperation(`ack_${operation}`, { idempotencyKey });
  confirmedKeys.delete(operation);
}

export async function routeManagementRequest<T>(path: string, options: RequestOptions = {}): Promise<T> {
  const { method = "GET", body = null, signal } = options;
  if (method === "POST") {
    const adjusted = /^\/merchant\/inventory\/([^/]+)\/adjust$/.exec(path)?.[1];
    if (adjusted) return runStockOperation("adjust", body, adjusted);
    if (path === "/merchant/purchases/receivings") return runStockOperation("receive", body);
    if (path === "/merchant/purchases/returns") return runStockOperation("return", body);
  }
  const stopIfAborted = () => {
    if (signal?.aborted) throw new DOMException("Aborted", "AbortError");
  };
  stopIfAborted();
  const reply = await runOperation<T>(MANAGEMENT_PATH.test(path) ? "management_request" : "catalog_request", {
    path,
    method,
    body,
  });
  stopIfAborted();
  if (path === "/merchant/store") managementStore = reply as ManagementStore;
  return reply;
}

/** The same, failing with a sentence for the operator. */
export function requestManagementApi<T>(path: string, options?: RequestOptions): Promise<T> {
  return routeManagementRequest<T>(path, options).catch((error) => {
    throw error instanceof ManagementError
      ? new ManagementError(friendlyErrorText(error), error.status, error.sent)
      : error;
  });
}

/** A list, whether the cloud sent it bare or under `data`. */
export const rowsOf = <T>(reply: unknown) => listOrEmpty<T>(isObject(reply) ? reply.data : reply);

export const cloud = {
  get: <T>(path: string, signal?: AbortSignal) => routeManagementRequest<T>(path, { signal }),
  list: <T>(path: string, signal?: AbortSignal) => routeManagementRequest(path, { signal }).then(rowsOf<T>),
  post: <T>(path: string, body: unknown) => routeManagementRequest<T>(path, { method: "POST", body }),
  patch: <T>(path: string, body: unknown) => routeManagementRequest<T>(path, { method: "PATCH", body }),
  delete: (path: string, body?: unknown) => routeManagementRequest(path, { method: "DELETE", body }),
};

/** The path with a query. Dots are encoded too, because the native side refuses a path with two in a row. */
export function withQuery(path: string, query: Record<string, string | number | undefined>): string {
  const pairs = Object.entries(query)
    .filter(([, value]) => value !== undefined)
    .map(([key, value]) => `${key}=${encodeURIComponent(`${value}`).replaceAll(".", "%2E")}`);
  return pairs.length > 0 ? `${path}?${pairs.join("&")}` : path;
}
