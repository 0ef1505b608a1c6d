// What a counter did without the cloud: offline events and entity mutations. Each applies once per client id.
import { randomUUID } from "node:crypto";
import { requireInteger, requireList, requireStore, requireText } from "../checks";
import { Reply, type Request, refuse, route } from "../router";
import { type Document, featureState } from "../state";
import { saveProduct, setStock } from "../writes";
import { requireDevice } from "./changes";
import { bookOfflineRefund } from "./refunds";
import { bookSale } from "./sales";

/** Applies an event's payload, or refuses it, and gives the id of the record that it made or changed. */
type Apply = (request: Request, payload: Document) => string;

const recordsOf = featureState<Record<string, Document>>("savedRecords", () => ({}));

const saveRecord: Apply = ({ state }, payload) => {
  const id = payload.id ?? randomUUID();
  recordsOf(state)[id] = payload;
  return id;
};

const setProductStock: Apply = ({ state }, payload) => {
  requireStore(state, payload.storeId);
  const quantity = requireInteger(payload, "quantity");
  return setStock(state, requireText(payload, "productId"), quantity, payload.lowStockThreshold).productId;
};

const EVENT_TYPES: Record<string, Apply> = {
  COMPLETE_SALE: ({ state, user }, payload) => bookSale(state, payload, user.id).id,
  CUSTOMER_SAVED: saveRecord,
  POS_REFUND_COMPLETED: ({ state, user }, payload) => bookOfflineRefund(state, payload, user.id).id,
  INVENTORY_ADJUSTED: setProductStock,
  PRODUCT_SAVED: ({ state }, payload) =>
    saveProduct(state, { ...payload, id: requireText(payload, "id") }).id,
  VENDOR_SAVED: saveRecord,
};

const ENTITY_TYPES: Record<string, Apply> = {
  CUSTOMER: saveRecord,
  INVENTORY_ADJUSTMENT: setProductStock,
  NOTE: saveRecord,
  PRODUCT: EVENT_TYPES.PRODUCT_SAVED,
  VENDOR: saveRecord,
};

interface OfflineEvent {
  clientEventId: string;
  eventType: string;
  payload: Document;
  userId: string;
  status: "QUEUED" | "SYNCED" | "FAILED";
  backendRecordId?: string;
  errorMessage?: string;
}

export const offlineEventsOf = featureState<Record<string, OfflineEvent>>("offlineEvents", () => ({}));
const acceptedMutationsOf = featureState<Record<string, Document>>("acceptedMutations", () => ({}));

function attempt(apply: Apply | undefined, request: Request, payload: Document | null) {
  try {
    return { id: (apply ?? refuse(400, "Unsupported change"))(request, payload ?? {}) };
  } catch (refusal) {
    if (!(refusal instanceof Reply)) throw refusal;
    return { error: (refusal.body as Document).message as string, status: refusal.status };
  }
}

function processEvent(request: Request, event: OfflineEvent) {
  const { id, error } = attempt(EVENT_TYPES[event.eventType], request, event.payload);
  Object.assign(event, { status: id ? "SYNCED" : "FAILED", backendRecordId: id, errorMessage: error });
  const { payload: _, ...verdict } = event;
  return verdict;
}

function processMutation(request: Request, mutation: Document) {
  const clientMutationId = requireText(mutation, "clientMutationId");
  const accepted = acceptedMutationsOf(request.state);
  if (!accepted[clientMutationId]) {
    const { id, error, status } = attempt(ENTITY_TYPES[mutation.entityType], request, mutation.payload);
    if (!id) return { clientMutationId, status: status === 400 ? "REJECTED" : "CONFLICT", error };
    accepted[clientMutationId] = { serverId: id, serverVersion: request.state.changes.length };
  }
  return { clientMutationId, status: "ACCEPTED", ...accepted[clientMutationId] };
}

export const offlineEventRoutes = [
  route("POST", "/merchant/pos/offline-events", ({ state, user, body }) => {
    const clientEventId = requireText(body, "clientEventId");
    const known = offlineEventsOf(state)[clientEventId];
    if (known?.status === "SYNCED") {
      return { clientEventId, status: "SYNCED", payload: { syncResult: { id: known.backendRecordId } } };
    }
    const event = { clientEventId, eventType: requireText(body, "eventType"), payload: body.payload };
    offlineEventsOf(state)[clientEventId] = { ...event, userId: user.id, status: "QUEUED" };
    return { clientEventId, status: "QUEUED" };
  }),

  route("POST", "/merchant/pos/offline-events/sync", (request) => ({
    results: Object.values(offlineEventsOf(request.state))
      .filter(({ status, userId }) => status === "QUEUED" && userId === request.user.id)
      .map((event) => processEvent(request, event)),
  })),

  route("POST", "/merchant/desktop/sync/mutations", (request) => {
    requireDevice(request.state, request.body.deviceId);
    return { results: requireList(request.body, "mutations").map((one) => processMutation(request, one)) };
  }),
];
