import { errorText } from "../bridge/errors";
import { raise } from "../bridge/events";
import { createStore } from "../bridge/store";
import { ignore } from "../bridge/values";
import type { OnlineOrder, OnlineOrderItem, OrderStatus } from "../commands/online-order";
import {
  adjustOnlineOrderItem,
  listLocalOnlineOrders,
  pullOnlineOrders,
  updateOnlineOrderStatus,
} from "../commands/orders";
import {
  mergeCachedOrders,
  mergeRefreshedOrders,
  onlineOrders,
  replaceOrder,
  setOnlineOrders,
} from "../state/order-list";
import { scheduleSync } from "../state/sync-scheduler";
import {
  blocksMarkAvailable,
  isClosed,
  isEditable,
  needsCustomerApproval,
  ORDER_ACTIONS,
  orderBlockReason,
  STOCK_TOO_LOW,
} from "./order-rules";
import { showOrderOn, startCustomerReview } from "./partial-steps";

/** What the orders screen is doing. */
export const orderWork = createStore({
  message: "",
  changing: "" as "" | "status" | "item",
  refreshing: false,
  /** Orders whose status change neither a reply nor a refresh has settled. */
  awaitingIds: [] as string[],
});

function tell(message: string) {
  orderWork.update({ message });
}

function stopAwaiting(ids: string[]) {
  orderWork.update({ awaitingIds: orderWork.get().awaitingIds.filter((id) => !ids.includes(id)) });
}

function isSettledCopy(copy: OnlineOrder | undefined, of: OnlineOrder): copy is OnlineOrder {
  return copy?.backendId === of.backendId && copy.items.length > 0 && copy.syncState !== "PENDING_UPLOAD";
}

export async function loadCachedOrders() {
  tell("");
  await listLocalOnlineOrders().then(
    (cached) => setOnlineOrders(mergeCachedOrders(onlineOrders(), cached)),
    (error) => tell(errorText(error) || "Local orders unavailable."),
  );
}

export async function refreshOrders() {
  if (orderWork.get().refreshing) return;
  orderWork.update({ refreshing: true });
  try {
    const pulled = await pullOnlineOrders();
    setOnlineOrders(mergeRefreshedOrders(onlineOrders(), pulled));
    const settled = pulled.filter((order) => isSettledCopy(order, order));
    if (orderWork.get().changing !== "status") stopAwaiting(settled.map(({ id }) => id));
  } catch {
    tell("Could not refresh orders. Check your connection and try again.");
  }
  orderWork.update({ refreshing: false });
}

/** After a transfer the order is another branch's, so the list is replaced and not merged. */
export async function reloadAfterTransfer(transferred: OnlineOrder) {
  const orders = await pullOnlineOrders().catch(onlineOrders);
  setOnlineOrders(orders.filter(({ id }) => id !== transferred.id));
  raise("brimvale:online-orders-changed", {});
}

export function isWaiting(order: OnlineOrder): boolean {
  const { changing, awaitingIds } = orderWork.get();
  return changing !== "" || awaitingIds.includes(order.id) || order.syncState === "PENDING_UPLOAD";
}

/** The primary action: the next step of the order, whichever that is. */
export async function advanceOrder(order: OnlineOrder) {
  if (isWaiting(order) || isClosed(order)) return;
  if (order.status === "NEW" && needsCustomerApproval(order)) return startCustomerReview(order);
  if (order.status === "CUSTOMER_REVIEW") return showOrderOn("online-partial-items", order);

  const { next } = ORDER_ACTIONS[order.status];
  const blockReason = orderBlockReason(order);
  if (blockReason || !next) return tell(blockReason);
  if (order.status === "CUSTOMER_APPROVED_PARTIAL") return showOrderOn("online-approved-partial", order);

  orderWork.update({ changing: "status", awaitingIds: [...orderWork.get().awaitingIds, order.id] });
  await changeStatus(order, next);
  orderWork.update({ changing: "" });
}

async function changeStatus(order: OnlineOrder, next: OrderStatus) {
  const reply = await updateOnlineOrderStatus(order, next).catch(ignore);
  scheduleSync("order-status");
  if (reply?.status === next && reply.syncState === "PENDING_UPLOAD") {
    return tell("Order update is pending sync. Please wait for confirmation.");
  }

  // Without a clear answer, the cloud's list says what became of the order.
  const confirmed = isSettledCopy(reply, order) && reply.status === next;
  const copies = confirmed ? [reply] : await pullOnlineOrders().catch(() => []);
  const latest = copies.find((copy) => isSettledCopy(copy, order));
  if (!latest) {
    return tell(
      "Could not verify the order update with the server. Refresh to check its latest status before retrying.",
    );
  }
  replaceOrder({ ...latest, id: order.id });
  stopAwaiting([order.id]);
  tell(
    latest.status === next
      ? ""
      : "Order update was not completed. The latest status is shown; please try again.",
  );
}

/** Shows the change at once, and takes it back when it can't be made. */
export async function toggleAvailability(order: OnlineOrder, item: OnlineOrderItem) {
  if (orderWork.get().changing || !isEditable(order)) return;
  if (!order.backendId || !item.orderItemId) {
    return tell("Order item details are incomplete. Refresh this order before changing availability.");
  }
  if (blocksMarkAvailable(item)) return tell(STOCK_TOO_LOW);

  orderWork.update({ changing: "item" });
  replaceOrder(withItemToggled(order, item));
  try {
    const reply = await adjustOnlineOrderItem({
      orderId: order.backendId,
      orderItemId: item.orderItemId,
      fulfilledQuantity: item.unavailable ? Math.max(1, item.quantity) : 0,
      reason: item.unavailable ? "Marked available in Desktop POS" : "Marked unavailable in Desktop POS",
    });
    const settled = isSettledCopy(reply, order);
    if (settled) replaceOrder({ ...reply, id: order.id });
    tell(
      settled
        ? "Order item availability updated."
        : "Order item change is pending sync. Wait for confirmation before continuing.",
    );
  } catch {
    replaceOrder(order);
    tell("Unable to change this item. Refresh and try again.");
  }
  orderWork.update({ changing: "" });
}

function withItemToggled(order: OnlineOrder, item: OnlineOrderItem): OnlineOrder {
  const unverified = { verificationStatus: "PENDING" };
  const toggled: OnlineOrderItem = {
    ...item,
    unavailable: !item.unavailable,
    customerApprovedRemoval: false,
    reservationVerification: item.reservationVerification && {
      ...item.reservationVerification,
      ...unverified,
    },
  };
  return {
    ...order,
    syncState: "PENDING_UPLOAD",
    reservationVerification: order.reservationVerification && {
      ...order.reservationVerification,
      ...unverified,
      canFulfill: false,
    },
    items: order.items.map((other) => (other === item ? toggled : other)),
  };
}
