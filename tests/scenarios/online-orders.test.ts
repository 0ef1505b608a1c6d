import { expect, test } from "vitest";
import { ordersOf, saveOrder } from "../../tools/cloud/features/orders";
import type { Document } from "../../tools/cloud/state";
import { recordChange } from "../../tools/cloud/writes";
import { startCloud, startShop, startSignedInCounter, waitFor } from "../support";

async function counterWithOrders() {
  const cloud = await startCloud();
  const counter = await startSignedInCounter(cloud);
  await counter.call("pos_pull_online_orders");
  const cached = async (id: string) =>
    (await counter.call<Document[]>("pos_list_local_online_orders")).find((order) => order.id === id);
  return { cloud, counter, cached, orders: ordersOf(cloud.state) };
}

test("changes made offline are shown at once and replayed once", async () => {
  const { cloud, counter, cached, orders } = await counterWithOrders();
  const [first, second] = orders;
  expect(await counter.call("pos_count_new_online_orders")).toBe(2);

  cloud.goOffline();
  const moveTo = (status: string) => ({
    input: { orderId: first.orderNumber, status, expectedStatus: "NEW" },
  });
  expect(await counter.refusal("pos_update_online_order_status", moveTo("ACCEPTED"))).toMatch(
    /^Network error: /,
  );
  expect(await counter.call("pos_update_online_order_status", moveTo("CANCELLED"))).toEqual({
    id: first.id,
    orderNumber: first.orderNumber,
    status: "CANCELLED",
    syncState: "PENDING_UPLOAD",
  });
  await counter.call("pos_adjust_online_order_item", {
    input: {
      orderId: second.id,
      orderItemId: second.items[0].productId,
      fulfilledQuantity: 0,
      reason: "Sold out",
    },
  });
  expect(await cached(first.id)).toMatchObject({ status: "CANCELLED", syncState: "PENDING_UPLOAD" });
  expect(await counter.call("pos_outbox_status")).toMatchObject({ queued: 2 });
  expect(await counter.call("pos_list_sync_queue", { status: "QUEUED" })).toHaveLength(2);

  cloud.goOnline();
  cloud.expireTokens();
  await counter.restart();
  expect(await counter.call("pos_sync_outbox")).toEqual({ attempted: 2, synced: 2, failed: 0, conflicts: 0 });
  expect(await counter.call("pos_sync_outbox")).toMatchObject({ attempted: 0 });
  expect(cloud.requests.filter(({ method }) => method === "PATCH")).toHaveLength(2);
  expect([first.status, second.items[0].itemStatus]).toEqual(["CANCELLED", "UNAVAILABLE"]);
  expect(await cached(first.id)).not.toHaveProperty("syncState");
});

test("a change that the cloud refuses is reported, not queued, and leaves the cached order as it was", async () => {
  const { counter, orders } = await counterWithOrders();
  const before = counter.query("SELECT * FROM online_orders");
  expect(
    await counter.refusal("pos_update_online_order_status", {
      input: { orderId: orders[2].id, status: "REJECTED", currentStatus: "NEW" },
    }),
  ).toBe("API error 409: Order status has changed");
  expect(
    await counter.refusal("pos_adjust_online_order_item", {
      input: { orderId: orders[0].id, orderItemId: "a/b", fulfilledQuantity: 0, reason: "Sold out" },
    }),
  ).toBe("API error 404: Order item not found");
  expect(counter.query("SELECT * FROM online_orders")).toEqual(before);
  expect(await counter.call("pos_outbox_status")).toMatchObject({ queued: 0 });
});

test("queued changes that the cloud goes on refusing do not shut out a later one", async () => {
  const { cloud, counter, orders } = await counterWithOrders();
  const [first, second] = orders;
  cloud.goOffline();
  const cancel = ({ id }: Document) =>
    counter.call("pos_update_online_order_status", { input: { orderId: id, status: "CANCELLED" } });
  for (let count = 0; count < 25; count++) await cancel(first);
  await cancel(second);

  cloud.goOnline();
  cloud.fault(`/merchant/orders/${first.id}`, { status: 503, times: 25 });
  cloud.fault(`/merchant/orders/${first.id}`, { status: 409, times: Infinity });
  expect(await counter.call("pos_sync_outbox")).toMatchObject({ attempted: 25, synced: 0 });
  expect(await counter.call("pos_sync_outbox")).toMatchObject({ failed: 25, synced: 1 });
  expect(second.status).toBe("CANCELLED");
});

test("the feed never moves an order back, and cancels a deleted one", async () => {
  const { cloud, counter, cached, orders } = await counterWithOrders();
  const [deleted, , preparing] = orders;
  saveOrder(cloud.state, preparing, { status: "PLACED", customerName: "Nadia K." });
  recordChange(cloud.state, "ORDER", deleted.id, {}, "DELETED");
  await counter.call("pos_sync_outbox");
  expect(await cached(preparing.id)).toMatchObject({ status: "PREPARING", customerName: "Nadia K." });
  expect(await cached(deleted.id)).toMatchObject({ status: "CANCELLED" });
  expect(await counter.call("pos_count_new_online_orders")).toBe(1);
});

test("newer orders of another branch do not crowd out this store's", async () => {
  const { cloud, counter, orders } = await counterWithOrders();
  for (let number = 0; number < 210; number++) {
    recordChange(cloud.state, "ONLINE_ORDER", `other-${number}`, { storeId: "another-branch" });
  }
  await counter.call("pos_sync_outbox");
  expect(await counter.call("pos_list_local_online_orders")).toHaveLength(orders.length);
});

test("a hanging order poll does not hold up a cart audit", async () => {
  const { cloud, counter, shift } = await startShop();
  const hang = cloud.fault("/merchant/orders", { hang: true });
  const poll = counter.call("pos_pull_online_orders", { input: { status: "NEW" } });
  await waitFor("the poll's request", () => hang.hits);
  await shift.scan({ "MILK-1L": 1 });
  hang.clear();
  expect(await poll).toHaveLength(2);
});
