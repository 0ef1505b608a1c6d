import { expect, test } from "vitest";
import { devicesOf } from "../../tools/cloud/features/changes";
import type { Document } from "../../tools/cloud/state";
import {
  adjustStock,
  recordChange,
  saveBatch,
  saveProduct,
  saveReceiptSettings,
} from "../../tools/cloud/writes";
import { startCloud, startCounter, startSignedInCounter } from "../support";

const CHANGES = "/merchant/desktop/sync/changes";
const BATCH_SEED = "/merchant/desktop/batches/seed";
const CURSOR = "SELECT last_pulled_version FROM device_sync_state";

test("the first run of a new counter seeds it, and later ones follow the feed", async () => {
  const cloud = await startCloud();
  const counter = await startCounter(cloud);
  expect(await counter.refusal("pos_sync_outbox")).toMatch(/^Live auth token is not available/);
  await counter.signIn(cloud.users.owner);
  expect(await counter.call("pos_sync_outbox")).toEqual({ attempted: 0, synced: 0, failed: 0, conflicts: 0 });
  expect(await counter.call("pos_pharmacy_status")).toMatchObject({ configKnown: true });

  const [rice, salt] = [cloud.product("RICE-5KG"), cloud.product("SALT-800G")];
  saveProduct(cloud.state, { id: rice.id, salePrice: "1700.00" });
  adjustStock(cloud.state, rice.id, -20);
  saveProduct(cloud.state, { id: salt.id, archivedAt: "2026-01-01T00:00:00Z" });
  saveReceiptSettings(cloud.state, { footerMessage: "Come again" });
  cloud.expireTokens();
  expect(await counter.call("pos_refresh_management_cache")).toEqual({
    databaseUpdated: true,
    stockReady: true,
    stockError: null,
  });

  expect(await counter.call("pos_search_products", { query: rice.barcode })).toMatchObject([
    { unitPrice: 1700, stock: 100 },
  ]);
  expect(await counter.call("pos_search_products", { query: salt.barcode })).toEqual([]);
  expect(await counter.call("pos_read_receipt_branding")).toMatchObject({
    storeName: cloud.state.store.name,
    footer: "Come again",
  });
  expect(Object.values(devicesOf(cloud.state))).toMatchObject([
    { name: "Desktop POS", appliedVersion: cloud.state.changes.length },
  ]);
  expect(cloud.requestsTo("/merchant/desktop/catalog/seed")).toHaveLength(1);
});

test("a page that cannot be applied leaves nothing behind and is not acknowledged", async () => {
  const cloud = await startCloud();
  const counter = await startSignedInCounter(cloud);
  await counter.call("pos_sync_outbox");
  const cursor = counter.value(CURSOR);
  const rice = cloud.product("RICE-5KG");

  cloud.fault(CHANGES, { body: { changes: [], hasMore: true } });
  expect(await counter.refusal("pos_sync_outbox")).toBe(
    "Backend changes feed did not advance its applied version.",
  );

  saveProduct(cloud.state, { id: rice.id, name: "Renamed" });
  recordChange(cloud.state, "PRODUCT", rice.id, { regularPrice: "-1" });
  expect(await counter.refusal("pos_sync_outbox")).toBe("Invalid product regularPrice");
  expect(
    counter.query("SELECT last_pulled_version, pending_ack_version, last_sync_error FROM device_sync_state"),
  ).toEqual([
    {
      last_pulled_version: cursor,
      pending_ack_version: null,
      last_sync_error: "Invalid product regularPrice",
    },
  ]);
  expect(await counter.call("pos_search_products", { query: "renamed" })).toEqual([]);

  // Out of order, and with a change of a kind that this version does not know.
  cloud.state.changes.pop();
  saveProduct(cloud.state, { id: rice.id, name: "Renamed again" });
  recordChange(cloud.state, "LOYALTY_CARD", "card", {});
  cloud.fault(CHANGES, { rewrite: (page) => ({ ...page, changes: page.changes.toReversed() }) });
  await counter.call("pos_sync_outbox");
  expect(await counter.call("pos_search_products", { query: "renamed" })).toMatchObject([
    { name: "Renamed again" },
  ]);
  expect(counter.value(CURSOR)).toBe(cloud.state.changes.length);
});

test("a pharmacy's batches arrive whole or not at all, and then follow the feed", async () => {
  const cloud = await startCloud({ shop: "pharmacy" });
  const [batch] = Object.values(cloud.state.batches);
  for (let number = 0; number < 600; number++) {
    saveBatch(cloud.state, { ...batch, id: `empty-${number}`, availableQty: 0 });
  }
  const counter = await startSignedInCounter(cloud);
  const storedBatches = () => counter.value("SELECT COUNT(*) FROM inventory_batches");
  const availability = async (query: string) =>
    (await counter.call("pos_search_products", { query }))[0].pharmacy;

  for (const [rewrite, error] of [
    [(page: Document) => ({ ...page, storeId: "another" }), "Batch seed store mismatch"],
    [(page: Document) => ({ ...page, hasMore: undefined }), "Missing seed hasMore"],
    [(page: Document) => ({ ...page, batches: [{ ...batch, availableQty: "1" }] }), "Invalid batch quantity"],
  ] as const) {
    cloud.fault(BATCH_SEED, { skip: 1, rewrite });
    expect(await counter.refusal("pos_sync_outbox")).toBe(error);
    expect(storedBatches()).toBe(0);
  }

  await counter.call("pos_sync_outbox");
  expect(storedBatches()).toBe(Object.keys(cloud.state.batches).length);
  expect(await availability("amoxicillin")).toMatchObject({
    sellableQuantity: 600,
    expiredQuantity: 40,
    nextBatchNo: "AX204",
  });
  expect(await availability("hypromellose")).toMatchObject({ availabilityReason: "EXPIRED_STOCK" });

  adjustStock(cloud.state, batch.productId, -batch.availableQty, batch.id);
  await counter.call("pos_sync_outbox");
  expect(await availability("paracetamol")).toMatchObject({ sellableQuantity: 2000, nextBatchNo: "PC2466" });
});
