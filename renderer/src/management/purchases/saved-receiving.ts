// What outlives the receiving screen: a draft, and a request whose outcome is not known yet. The native
// side's record of that request is the truth; the session's copy only lets the screen lock itself at once.
import { isObject, type JsonObject, parseJson } from "../../bridge/values";
import { refuseUnless } from "../errors";
import { acknowledgeStockOperation, cloud, readManagementStore, readPendingRequest } from "../requests";
import type { Receipt } from "../types";
import type { PurchaseDraft } from "./receiving";

export interface PendingReceiving extends StoreScope {
  idempotencyKey: string;
  body: JsonObject;
}

interface StoreScope {
  merchantId: string;
  storeId: string;
}

function storeScope(unknown = "Store scope is not ready."): StoreScope {
  const store = readManagementStore();
  refuseUnless(store?.defaultStore, unknown);
  return { merchantId: store.id, storeId: store.defaultStore.id };
}

const pendingKey = ({ merchantId, storeId }: StoreScope) => `pharmacy-receiving-v1:${merchantId}:${storeId}`;
const draftKey = ({ merchantId, storeId }: StoreScope) => `purchase-grid-draft:${merchantId}:${storeId}`;

export const hasSavedDraft = () => sessionStorage.getItem(draftKey(storeScope())) !== null;

export function saveDraft(draft: PurchaseDraft) {
  sessionStorage.setItem(
    draftKey(storeScope("Reload your store before saving a draft.")),
    JSON.stringify(draft),
  );
}

export function readSavedDraft(): PurchaseDraft {
  const draft = parseJson(sessionStorage.getItem(draftKey(storeScope())));
  refuseUnless(
    isObject(draft) && Array.isArray(draft.lines) && typeof draft.vendorId === "string",
    "Draft is unavailable.",
  );
  return draft as unknown as PurchaseDraft;
}

export function readPendingReceiving(): PendingReceiving | undefined {
  const scope = storeScope();
  const text = sessionStorage.getItem(pendingKey(scope));
  if (text === null) return undefined;
  const saved = parseJson(text);
  refuseUnless(
    isObject(saved) &&
      saved.merchantId === scope.merchantId &&
      saved.storeId === scope.storeId &&
      typeof saved.idempotencyKey === "string" &&
      isObject(saved.body),
    "Saved receiving request is unavailable. Check receiving history before starting another receipt.",
  );
  return saved as unknown as PendingReceiving;
}

function keep(request: PendingReceiving): PendingReceiving {
  sessionStorage.setItem(pendingKey(request), JSON.stringify(request));
  return request;
}

export function createPendingReceiving(body: JsonObject): PendingReceiving {
  const scope = storeScope("Reload your store before receiving stock.");
  refuseUnless(
    !readPendingReceiving(),
    "Retry the pending receiving request before starting another receipt.",
  );
  return keep({ ...scope, idempotencyKey: crypto.randomUUID(), body });
}

export function clearPendingReceiving(request: PendingReceiving) {
  if (readPendingReceiving()?.idempotencyKey === request.idempotencyKey)
    sessionStorage.removeItem(pendingKey(request));
}

/** Copies the native side's request into the session, and gives it; none when it keeps none. */
export async function restorePendingReceiving(): Promise<PendingReceiving | undefined> {
  const scope = storeScope();
  const payload = await readPendingRequest("receive");
  if (!payload) return undefined;
  const { idempotencyKey, ...body } = payload;
  refuseUnless(typeof idempotencyKey === "string", "Pending receiving key is missing.");
  return keep({ ...scope, idempotencyKey, body });
}

/** Posts the request, and forgets it and the draft once the cloud has confirmed it. */
export async function submitReceiving(request: PendingReceiving): Promise<Receipt> {
  refuseUnless(
    pendingKey(request) === pendingKey(storeScope("Reload your store before receiving stock.")),
    "Receiving request belongs to another store.",
  );
  const receipt = await cloud.post<Receipt>("/merchant/purchases/receivings", {
    ...request.body,
    idempotencyKey: request.idempotencyKey,
  });
  clearPendingReceiving(request);
  await acknowledgeStockOperation("receive");
  sessionStorage.removeItem(draftKey(request));
  return receipt;
}
