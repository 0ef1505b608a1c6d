// Online orders: the list, status and item changes, and the transfer to another branch.
import { requireInteger, requirePermission, requireStore, requireText } from "../checks";
import { type Request, refuse, route } from "../router";
import { sampleOrders } from "../samples/orders";
import { type CloudState, type Document, featureState } from "../state";
import { now, stableId } from "../values";
import { recordChange } from "../writes";

export interface Order extends Document {
  id: string;
  orderNumber: string;
  storeId: string;
  status: string;
  updatedAt: string;
  items: Document[];
}

const STAGES = [
  "NEW",
  "CUSTOMER_REVIEW",
  "CUSTOMER_APPROVED_PARTIAL",
  "ACCEPTED",
  "PREPARING",
  "READY",
  "HANDED_OVER",
  "COMPLETED",
  "CANCELLED",
  "REJECTED",
];

/** "PLACED" is this cloud's word for what the counters call "NEW". */
const stageOf = (status: string) => STAGES.indexOf(status === "PLACED" ? "NEW" : status);

export const ordersOf = featureState("orders", sampleOrders);

const otherBranches = ({ merchant }: CloudState) => [
  { id: stableId(merchant.id, "Cantonment"), name: `${merchant.name}, Cantonment`, city: "Lahore" },
];

function orderView(state: CloudState, order: Order) {
  const items = order.items.map((item) => ({
    ...item,
    availableStock: state.stock[item.productId]?.quantity ?? 0,
  }));
  return { ...order, items };
}

/** Changes an order and tells the counters. */
export function saveOrder(state: CloudState, order: Order, fields: Document) {
  const view = orderView(state, Object.assign(order, fields, { updatedAt: now() }));
  recordChange(state, "ONLINE_ORDER", order.id, view);
  return view;
}

function orderRoute(method: string, path: string, handle: (request: Request, order: Order) => unknown) {
  return route(method, `/merchant/orders/:id${path}`, (request) => {
    requirePermission(request.user, "orders");
    const order = ordersOf(request.state).find(({ id }) => id === request.params.id);
    return handle(request, order ?? refuse(404, "Order not found"));
  });
}

export const orderRoutes = [
  route("GET", "/merchant/orders", ({ state, user, query }) => {
    requirePermission(user, "orders");
    const store = requireStore(state, query.get("storeId"));
    const status = query.get("status");
    const search = query.get("search")?.toLowerCase() ?? "";
    const found = ordersOf(state)
      .filter((order) => order.storeId === store.id && (!status || stageOf(order.status) === stageOf(status)))
      .filter((order) =>
        `${order.orderNumber} ${order.customerName} ${order.customerPhone}`.toLowerCase().includes(search),
      );
    const data = found.slice(0, Number(query.get("pageSize") ?? 20)).map((order) => orderView(state, order));
    return { data, total: found.length, page: 1 };
  }),

  orderRoute("GET", "", ({ state }, order) => orderView(state, order)),

  orderRoute("PATCH", "/status", ({ state, body }, order) => {
    const status = requireText(body, "status");
    const [current, target] = [stageOf(order.status), stageOf(status)];
    if (target < 0) refuse(400, "status is not an order status");
    if ((body.expectedStoreId ?? order.storeId) !== order.storeId)
      refuse(409, "Order moved to another branch");
    if (stageOf(body.expectedStatus ?? order.status) !== current) refuse(409, "Order status has changed");
    if (target === current) return orderView(state, order);
    if (target < current || current >= stageOf("COMPLETED")) refuse(409, `Order is already ${order.status}`);
    return saveOrder(state, order, { status, merchantNotes: body.merchantNotes ?? null });
  }),

  orderRoute("PATCH", "/items/:itemId", ({ state, params, body }, order) => {
    const item = order.items.find(({ id }) => id === params.itemId) ?? refuse(404, "Order item not found");
    const fulfilledQuantity = requireInteger(body, "fulfilledQuantity");
    const reason = requireText(body, "reason");
    if (fulfilledQuantity > item.quantity) refuse(400, "fulfilledQuantity exceeds the ordered quantity");
    if (stageOf(order.status) >= stageOf("ACCEPTED")) refuse(409, "Items cannot change after acceptance");
    Object.assign(item, {
      fulfilledQuantity,
      reason,
      itemStatus: fulfilledQuantity ? "AVAILABLE" : "UNAVAILABLE",
    });
    return saveOrder(state, order, {});
  }),

  orderRoute("GET", "/branches", ({ state }) => ({ branches: otherBranches(state) })),

  orderRoute("POST", "/transfer", ({ state, body }, order) => {
    const transferKey = requireText(body, "idempotencyKey");
    if (order.transferKey === transferKey) return orderView(state, order);
    const branch =
      otherBranches(state).find(({ id }) => id === body.targetStoreId) ?? refuse(404, "Branch not found");
    if (requireText(body, "reasonCode") === "OTHER") requireText(body, "reasonText");
    if (body.expectedUpdatedAt !== order.updatedAt) refuse(409, "Order has changed. Refresh it.");
    return saveOrder(state, order, { storeId: branch.id, transferKey });
  }),
];
