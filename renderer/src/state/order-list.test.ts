import { expect, test } from "vitest";
import { normalizeOnlineOrder, type OnlineOrder } from "../commands/online-order";
import { mergeCachedOrders, mergePolledOrders, mergeRefreshedOrders } from "./order-list";

const order = (status: string, own: Partial<OnlineOrder> = {}) =>
  ({ ...normalizeOnlineOrder({ id: "1", status }), ...own }) as OnlineOrder;
const unsent = order("ACCEPTED", { syncState: "PENDING_UPLOAD", changedOnPage: true });
const queued = order("ACCEPTED", { syncState: "PENDING_UPLOAD" });

test.each([
  ["a refresh never moves an order back", mergeRefreshedOrders, order("READY"), "confirmed", "READY SYNCED"],
  ["a cancellation wins", mergePolledOrders, order("ACCEPTED"), "CANCELLED", "CANCELLED SYNCED"],
  ["a poll keeps a queued change", mergePolledOrders, queued, "PLACED", "ACCEPTED PENDING_UPLOAD"],
  ["opening the screen keeps an unsent step", mergeCachedOrders, unsent, "PLACED", "ACCEPTED PENDING_UPLOAD"],
  ["a refresh replaces an unsent step", mergeRefreshedOrders, unsent, "PLACED", "NEW SYNCED"],
])("%s", (_, merge, shown, cloudStatus, expected) => {
  const [{ status, syncState }] = merge([shown], [order(cloudStatus)]);
  expect(`${status} ${syncState}`).toBe(expected);
});
