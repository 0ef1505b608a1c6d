import type { OnlineOrder, OnlineOrderItem, OrderStatus } from "../commands/online-order";
import { chosen, showScreen } from "../state/navigation";
import { replaceOrder } from "../state/order-list";
import { blocksMarkAvailable } from "./order-rules";

// The steps of fulfilling an order in part change only the page's copy, which stays marked as pending.
function changeOnPage(order: OnlineOrder, status: OrderStatus, items = order.items) {
  replaceOrder({ ...order, status, items, syncState: "PENDING_UPLOAD", changedOnPage: true });
}

export function showOrderOn(screen: "online-partial-items" | "online-approved-partial", order: OnlineOrder) {
  chosen.update({ orderId: order.id });
  showScreen(screen);
}

export function startCustomerReview(order: OnlineOrder) {
  changeOnPage(order, "CUSTOMER_REVIEW");
  showOrderOn("online-partial-items", order);
}

export function toggleOnPage(order: OnlineOrder, toggled: OnlineOrderItem) {
  if (blocksMarkAvailable(toggled)) return;
  const flipped = { ...toggled, unavailable: !toggled.unavailable, customerApprovedRemoval: false };
  changeOnPage(
    order,
    "CUSTOMER_REVIEW",
    order.items.map((item) => (item === toggled ? flipped : item)),
  );
}

export function markCustomerApproved(order: OnlineOrder) {
  const items = order.items.map((item) => ({ ...item, customerApprovedRemoval: item.unavailable }));
  changeOnPage(order, "CUSTOMER_APPROVED_PARTIAL", items);
  showOrderOn("online-approved-partial", order);
}

export function acceptPartialOrder(order: OnlineOrder) {
  changeOnPage(order, "ACCEPTED");
  showScreen("online-orders");
}
