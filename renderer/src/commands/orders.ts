import { invokeLogged } from "../bridge/native";
import { normalizeOnlineOrder, type OnlineOrder, type OrderStatus } from "./online-order";

function normalizeAll(orders: unknown[]): OnlineOrder[] {
  return orders.flatMap((order) => normalizeOnlineOrder(order) ?? []);
}

export function pullOnlineOrders() {
  return invokeLogged<unknown[]>("pos_pull_online_orders", { input: {} }).then(normalizeAll);
}

export function listLocalOnlineOrders() {
  return invokeLogged<unknown[]>("pos_list_local_online_orders").then(normalizeAll);
}

export function countNewOnlineOrders() {
  return invokeLogged<number>("pos_count_new_online_orders");
}

export function updateOnlineOrderStatus(order: OnlineOrder, status: OrderStatus) {
  const input = {
    orderId: order.backendId || order.id,
    status,
    merchantNotes: `Desktop POS moved order to ${status}`,
    expectedStatus: order.status,
    currentStatus: order.status,
  };
  return invokeLogged<unknown>("pos_update_online_order_status", { input }).then(normalizeOnlineOrder);
}

export function adjustOnlineOrderItem(input: {
  orderId: string;
  orderItemId: string;
  fulfilledQuantity: number;
  reason: string;
}) {
  return invokeLogged<unknown>("pos_adjust_online_order_item", { input }).then(normalizeOnlineOrder);
}
