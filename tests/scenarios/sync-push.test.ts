import { expect, test } from "vitest";
import { offlineEventsOf } from "../../tools/cloud/features/offline-events";
import { refundsOf } from "../../tools/cloud/features/refunds";
import { salesOf } from "../../tools/cloud/features/sales";
import type { ShopKind } from "../../tools/cloud/samples/shops";
import type { Document } from "../../tools/cloud/state";
import { startCloud, startShop, startSignedInCounter, waitFor } from "../support";

const MUTATIONS = "/merchant/desktop/sync/mutations";
const POST_EVENT = /offline-events$/;
const PROCESS_EVENTS = "/merchant/pos/offline-events/sync";

async function syncingCounter(shop: ShopKind = "retail") {
  const cloud = await startCloud({ shop });
  const counter = await startSignedInCounter(cloud, { user: cloud.users.owner });
  const enqueue = (clientMutationId: string, entityType: string, action: string, payload: Document = {}) =>
    counter.call("pos_enqueue_mutation", { input: { clientMutationId, entityType, action, payload } });
  const statuses = () =>
    counter.query("SELECT sync_status FROM sync_mutations ORDER BY rowid").map((row) => row.sync_status);
  return { cloud, counter, enqueue, statuses, sync: () => counter.call("pos_sync_outbox") };
}

test("a stock change whose reply is lost is applied once", async () => {
  const { cloud, counter, statuses, sync } = await syncingCounter();
  const { id: productId, storeId } = cloud.product("RICE-5KG");
  await counter.call("pos_update_local_inventory", { input: { productId, storeId, quantity: 77 } });
  cloud.fault(PROCESS_EVENTS, { loseReply: true });
  expect(await sync()).toEqual({ attempted: 1, synced: 0, failed: 1, conflicts: 0 });
  expect(await sync()).toEqual({ attempted: 1, synced: 1, failed: 0, conflicts: 0 });
  expect(statuses()).toEqual(["SYNCED"]);
  expect(cloud.state.changes.filter(({ entityType }) => entityType === "INVENTORY")).toMatchObject([
    { payload: { quantity: 77 } },
  ]);
});

test("only the cloud's own words make a replayed mutation a conflict", async () => {
  const { cloud, counter, enqueue, statuses, sync } = await syncingCounter();
  await enqueue("m1", "CUSTOMER", "CREATE", { note: "a conflict with the neighbours" });
  cloud.fault(POST_EVENT, { drop: true });
  await sync();
  expect(statuses()).toEqual(["FAILED"]);

  cloud.fault(PROCESS_EVENTS, { body: { results: [{ clientEventId: "m1", status: "CONFLICT" }] } });
  expect(await sync()).toMatchObject({ conflicts: 1 });
  expect(await sync()).toMatchObject({ attempted: 0 });
  expect(await counter.refusal("pos_resolve_sync_conflict", { input: ["m1"] })).toMatch(
    /^A local resolve cannot/,
  );
  expect(await counter.call("pos_retry_sync_conflicts", { ids: ["m1", "unknown"] })).toBe(1);
  expect(await sync()).toMatchObject({ synced: 1 });
  expect(counter.query("SELECT action FROM sync_conflict_audit")).toEqual([{ action: "RETRY_ORIGINAL" }]);
});

test("a batch loses no row to a kill or a malformed answer, and each row gets its own verdict", async () => {
  const { cloud, counter, enqueue, statuses, sync } = await syncingCounter();
  await enqueue("note", "NOTE", "SAVE");
  await enqueue("stock", "INVENTORY_ADJUSTMENT", "ADJUST_STOCK", {
    storeId: cloud.state.store.id,
    productId: "gone",
    quantity: 1,
  });
  await enqueue("odd", "UNKNOWN", "SAVE");

  const hang = cloud.fault(MUTATIONS, { hang: true });
  const killed = counter.refusal("pos_sync_outbox");
  await waitFor("the batch's request", () => hang.hits);
  await counter.restart();
  await killed;
  expect(await counter.call("pos_outbox_status")).toMatchObject({ queued: 3, pending: 0 });

  for (const plan of [
    { html: "<h1>Oops</h1>" },
    { body: [] },
    { body: { results: [7, { clientMutationId: "note" }] } },
  ]) {
    cloud.fault(MUTATIONS, plan);
    expect(await sync()).toEqual({ attempted: 3, synced: 0, failed: 3, conflicts: 0 });
  }

  cloud.fault(MUTATIONS, { status: 401 });
  expect(await sync()).toEqual({ attempted: 3, synced: 1, failed: 1, conflicts: 1 });
  expect(statuses()).toEqual(["SYNCED", "CONFLICT", "FAILED"]);

  await enqueue("vendor", "VENDOR", "CREATE");
  cloud.fault(MUTATIONS, { status: 404 });
  expect(await sync()).toMatchObject({ synced: 1, failed: 1 });
  expect((await counter.call("pos_sync_debug_snapshot")).mutations).toMatchObject([
    { clientMutationId: "stock", lastError: "Product not found" },
    { clientMutationId: "odd", lastError: expect.stringMatching(/no legacy replay mapping$/) },
  ]);
});

test("outbox events find their register, and a token renewed on the way serves the rest of the run", async () => {
  const { cloud, counter, enqueue, sync } = await syncingCounter();
  await enqueue("note", "NOTE", "SAVE");
  counter.query(`INSERT INTO sync_outbox(id,event_type,payload_json) VALUES
    ('named','CUSTOMER_SAVED','{"counter":"counter 2 - Front","registerId":"2"}'),
    ('disputed','CUSTOMER_SAVED','{}'), ('unknown','UNKNOWN','not JSON'), ('legacy','POS_REGISTER_OPENED','{}')`);
  const hang = cloud.fault(MUTATIONS, { hang: true });
  cloud.fault(PROCESS_EVENTS, {
    skip: 1,
    body: { results: [{ clientEventId: "disputed", status: "CONFLICT" }] },
  });
  const run = sync();
  await waitFor("the batch's request", () => hang.hits);
  cloud.expireTokens();
  hang.clear();

  expect(await run).toEqual({ attempted: 4, synced: 2, failed: 2, conflicts: 0 });
  expect(cloud.requests.filter(({ status }) => status === 401)).toHaveLength(1);
  expect(offlineEventsOf(cloud.state).named.payload.registerId).toBe(cloud.state.registers[1].id);
  expect((await counter.call("pos_sync_debug_snapshot")).outbox).toMatchObject([
    { id: "disputed", status: "FAILED", lastError: "Backend rejected offline event" },
    { id: "unknown", status: "FAILED", lastError: "Unsupported change" },
  ]);
});

test("a queued sale from batches is synced only when the cloud booked those batches", async () => {
  const { cloud, counter, enqueue, statuses, sync } = await syncingCounter("pharmacy");
  const { id: productId, storeId } = cloud.product("ORS-1");
  const batchId = Object.values(cloud.state.batches).find((batch) => batch.productId === productId)?.id;
  await enqueue("sale", "SALE", "COMPLETE_SALE", {
    idempotencyKey: "sale",
    storeId,
    registerId: cloud.state.registers[0].id,
    paymentMethod: "CASH",
    items: [{ productId, quantity: 4, unitPrice: 25, batchAllocations: [{ batchId, quantity: 4 }] }],
  });
  const otherBatch = [{ productId, batchAllocations: [{ batchId: "other", quantity: 4 }] }];
  cloud.fault("/merchant/pos/sales", { rewrite: (sale) => ({ ...sale, items: otherBatch }) });
  expect(await sync()).toMatchObject({ conflicts: 1 });

  await counter.call("pos_retry_sync_conflicts", { ids: ["sale"] });
  await sync();
  expect(statuses()).toEqual(["SYNCED"]);
  expect(Object.keys(salesOf(cloud.state))).toEqual(["sale"]);
  expect(cloud.requestsTo("/merchant/desktop/batches/seed")).toHaveLength(2);
  expect(await counter.call("pos_product_batches", { productId })).toMatchObject([{ availableQty: 396 }]);
});

test("the page's own queue and cursors keep what they are given", async () => {
  const { counter } = await syncingCounter();
  const { id } = await counter.call("pos_enqueue_sync", { input: ["NOTE", null, "SAVE", "text"] });
  for (const error of ["first", "second"])
    await counter.call("pos_mark_sync_failed", { input: { id, error } });
  expect(await counter.call("pos_list_sync_queue")).toMatchObject([
    { id, payload: "text", status: "FAILED", attempts: 2, lastError: "second" },
  ]);
  await counter.call("pos_mark_sync_success", { input: { id } });
  expect(await counter.call("pos_list_sync_queue", { status: "FAILED" })).toEqual([]);

  expect(await counter.call("pos_read_sync_cursor", { module: "notes" })).toBeNull();
  await counter.call("pos_write_sync_cursor", { input: { module: "notes", cursor: "c", notes: "n" } });
  await counter.call("pos_write_sync_cursor", { input: { module: "notes", cursor: "d" } });
  expect(await counter.call("pos_read_sync_cursor", { module: "notes" })).toMatchObject({
    cursor: "d",
    notes: null,
  });
});

test("a pharmacy refund is a conflict until the cloud confirms the amount that was paid out", async () => {
  const { cloud, counter, shift } = await startShop({ shop: "pharmacy" });
  const saleId = await shift.sell({ "ORS-1": 4 });
  await shift.waitForUploads();
  await shift.refund(saleId, { "ORS-1": 2 });
  cloud.fault(/\/refunds$/, { rewrite: (refund) => ({ ...refund, totalAmount: "49.99" }) });
  expect(await counter.call("pos_sync_outbox")).toMatchObject({ conflicts: 1 });

  const [conflict] = (await counter.call("pos_sync_debug_snapshot")).mutations;
  expect(conflict.lastError).toMatch(/^Backend refund amount differs/);
  await counter.call("pos_retry_sync_conflicts", { ids: [conflict.clientMutationId] });
  expect(await counter.call("pos_sync_outbox")).toMatchObject({ synced: 1 });
  expect(counter.value("SELECT sync_state FROM returns_refunds")).toBe("SYNCED");
  expect(Object.values(refundsOf(cloud.state))).toHaveLength(1);
});
