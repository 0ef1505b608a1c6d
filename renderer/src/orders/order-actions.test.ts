import { beforeEach, expect, test } from "vitest";
import { normalizeOnlineOrder, type OnlineOrder } from "../commands/online-order";
import { onlineOrders, setOnlineOrders } from "../state/order-list";
import { installFakeShell } from "../testing/fake-shell";
import { advanceOrder, isWaiting, orderWork, toggleAvailability } from "./order-actions";
import { orderBlockReason } from "./order-rules";

const inCloud = (status: string, item = {}) => ({
  id: "o",
  status,
  items: [{ id: "i", quantity: 5, availableStock: 9, ...item }],
});
const order = normalizeOnlineOrder(inCloud("PLACED")) as OnlineOrder;
const failing = () => Promise.reject("Network error");

beforeEach(() => {
  setOnlineOrders([order]);
  orderWork.update({ awaitingIds: [], message: "" });
});

test.each([
  [
    "queued",
    () => ({ ...inCloud("ACCEPTED"), syncState: "PENDING_UPLOAD" }),
    failing,
    "NEW",
    true,
    /pending sync/,
  ],
  ["made, with its reply lost", failing, () => [inCloud("ACCEPTED")], "ACCEPTED", false, /^$/],
  ["refused", failing, () => [inCloud("CANCELLED")], "CANCELLED", false, /was not completed/],
  ["unknown", failing, failing, "NEW", true, /Could not verify/],
])("a status change that is %s", async (_, update, pull, status, waiting, message) => {
  installFakeShell({ pos_update_online_order_status: update, pos_pull_online_orders: pull });
  await advanceOrder(order);
  expect([onlineOrders()[0].status, isWaiting(onlineOrders()[0])]).toEqual([status, waiting]);
  expect(orderWork.get().message).toMatch(message);
});

test("an item change that fails is taken back", async () => {
  installFakeShell({ pos_adjust_online_order_item: failing });
  const change = toggleAvailability(order, order.items[0]);
  expect(onlineOrders()[0].items[0].unavailable).toBe(true);
  await change;
  expect(onlineOrders()).toEqual([order]);
});

test.each([
  [{ fulfilledQuantity: 0 }, /^No available items/],
  [{ availableStock: null }, /^Stock has not been verified/],
  [{ availableStock: 3 }, /insufficient stock/],
])("an item with %j blocks its order", (item, reason) => {
  expect(orderBlockReason(normalizeOnlineOrder(inCloud("PLACED", item)) as OnlineOrder)).toMatch(reason);
});
