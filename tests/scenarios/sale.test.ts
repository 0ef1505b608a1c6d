// A lone counter's sale, from the cart to the cloud.
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { saveProduct, setStock } from "../../tools/cloud/writes";
import { type Cloud, type Counter, startCloud, startShop, startSignedInCounter, waitFor } from "../support";
import { replicaValue, unitsOnSale, waitForMesh } from "../support/peers";
import { openShift } from "../support/shift";
import { canMakeNamespaces, NEEDS_NAMESPACES } from "../support/shop-network";

const STOCK = "/merchant/desktop/inventory/refresh";
const UPLOAD = "/pos/activation/recover";

const bookedSales = (cloud: Cloud) => Object.keys(salesOf(cloud.state));
const storedSales = (counter: Counter) =>
  counter.query("SELECT id FROM sales ORDER BY rowid").map(({ id }) => id);

async function startSeededShop(options: Parameters<typeof startShop>[0] = {}) {
  const shop = await startShop(options);
  await waitForMesh([shop.counter]);
  return shop;
}

/** A shop whose counter has the cloud's stock in its cache, but not yet in its log. */
async function startUnseededShop() {
  const cloud = await startCloud();
  const counter = await startSignedInCounter(cloud);
  const laterDownloads = cloud.fault(STOCK, { status: 503, skip: 1, times: Infinity });
  return { cloud, counter, shift: await openShift(counter), laterDownloads };
}

test("plain, policy and pack-priced sales are stored, uploaded once, and the stock follows the cloud", async () => {
  const { cloud, counter, shift } = await startSeededShop({ shop: "pharmacy" });
  const sales = [
    await shift.sell({ "BANDAGE-4": 2, "COUGH-120": 7 }),
    await shift.sell({ "OMEP-20": { STRIP: 1 } }),
    await shift.sell({ "PARA-500": { BOX: 1, TABLET: 3 } }),
  ];
  const total = counter.value("SELECT sum(grand_total) FROM sales");
  expect(total).toBe(2 * 160 + 7 * 185 + 175.75 + 772);
  expect(counter.value("SELECT sum(amount) FROM payments")).toBe(total);
  expect((await shift.summary()).expectedCash).toBe(2000 + total);
  expect(counter.value("SELECT count(*) FROM mesh_offline_sales")).toBe(0);

  await shift.waitForUploads();
  expect(cloud.requestsTo(UPLOAD).map(({ body }) => body.requestId)).toEqual(sales);
  expect((await shift.prepareRefund(sales[1], { "OMEP-20": 10 })).items[0].refundAmount).toBe(175.75);
  const batchesSold = salesOf(cloud.state)[sales[0]].items[1].batchAllocations;
  expect(batchesSold?.map(({ quantity }) => quantity)).toEqual([5, 2]);

  setStock(cloud.state, cloud.product("BANDAGE-4").id, 500);
  await waitFor(
    "the new stock",
    async () => (await unitsOnSale(counter, cloud.product("BANDAGE-4"))) === 500,
  );
  expect(await unitsOnSale(counter, cloud.product("COUGH-120"))).toBe(58);

  const logEnd = () => replicaValue(counter, "SELECT max(idx) FROM replica_entries");
  const [before, refreshes] = [logEnd(), cloud.requestsTo(STOCK).length];
  await waitFor("idle refreshes", () => cloud.requestsTo(STOCK).length > refreshes + 1);
  expect(logEnd()).toBe(before);
});

test.each(["after", "before"])(
  "with the cloud down %s the first stock is replicated, no sale is lost",
  async (when) => {
    const unseeded = when === "before" ? await startUnseededShop() : undefined;
    const { cloud, counter, shift } = unseeded ?? (await startSeededShop());
    cloud.goOffline();
    unseeded?.laterDownloads.clear();
    counter.options.speed = 50;
    await counter.restart();
    const sales = [];
    for (let count = 0; count < 25; count++) sales.push(await shift.sell({ "BREAD-L": 1 }));
    await counter.restart();
    expect(counter.value("SELECT count(*) FROM mesh_offline_sales")).toBe(when === "after" ? 0 : 25);
    expect(await unitsOnSale(counter, cloud.product("BREAD-L"))).toBe(15);

    const lostReply = cloud.fault(UPLOAD, { loseReply: true, skip: 3 });
    cloud.goOnline();
    await waitFor("the sales to be synced", async () => {
      expect(await unitsOnSale(counter, cloud.product("BREAD-L"))).toBeLessThanOrEqual(15);
      return counter.value("SELECT count(*) FROM pos_activation_receipts WHERE mesh_acked") === 25;
    });
    await shift.waitForUploads();
    expect(lostReply.hits).toBe(1);
    expect(bookedSales(cloud)).toEqual(sales);
    await waitFor("the stock", async () => (await unitsOnSale(counter, cloud.product("BREAD-L"))) === 15);
  },
);

test("a power cut at any moment of a sale leaves that sale once or not at all", async () => {
  const { cloud, counter, shift } = await startSeededShop();
  const timed = await shift.checkout({ "MILK-1L": 1 });
  const started = performance.now();
  await shift.complete(timed);
  const longestMs = performance.now() - started;

  const MOMENTS = 30;
  for (let moment = 0; moment < MOMENTS; moment++) {
    await counter.call("pos_lan_stock");
    const input = await shift.checkout({ "MILK-1L": 1 });
    const answered = counter.call("pos_complete_sale", { input }).catch(() => undefined);
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, (longestMs * moment) / MOMENTS); // finer than a timer
    await counter.restart();
    await waitFor("the sale's recovery", () => counter.value("SELECT count(*) FROM mesh_attempt") === 0);

    const stored = storedSales(counter).includes(input.requestId);
    const { currentSale } = await shift.record();
    expect(stored || !(await answered)).toBe(true);
    expect(currentSale.items).toHaveLength(stored ? 0 : 1);
    // A sale that never reached the coordinator may still be changed, under the id that its cart keeps.
    if (stored) await shift.save(await shift.record());
    else await shift.complete({ ...input, cashReceived: input.cashReceived + 10, change: 10 });
  }
  await shift.waitForUploads();
  expect(bookedSales(cloud)).toEqual(storedSales(counter));
  const left = 200 - storedSales(counter).length;
  await waitFor("the stock", async () => (await unitsOnSale(counter, cloud.product("MILK-1L"))) === left);
});

test.each(["replicated", "cached"])("a poll of the %s stock gets rows only after a change", async (kind) => {
  const { counter, shift } = await (kind === "cached" ? startUnseededShop() : startSeededShop());
  const poll = (since: string) => counter.call("pos_lan_stock", { since });
  const { revision, rows } = await poll("");
  expect(rows).toEqual(await counter.call("pos_lan_stock"));
  expect(await poll(revision)).toEqual({ revision, rows: null });
  await shift.sell({ "MILK-1L": 1 });
  expect((await poll(revision)).rows).toContainEqual(expect.objectContaining({ quantity: 199 }));
});

test("eight calls with one request id make one sale, and another input under that id is refused", async () => {
  const { cloud, counter, shift } = await startSeededShop();
  const input = await shift.checkout({ "MILK-1L": 3 });
  const results = await Promise.all(
    Array.from({ length: 8 }, () => counter.call("pos_complete_sale", { input })),
  );
  expect(new Set(results.map(({ receiptNo }) => receiptNo)).size).toBe(1);
  expect(storedSales(counter)).toEqual([input.requestId]);
  expect(await unitsOnSale(counter, cloud.product("MILK-1L"))).toBe(197);
  const changed = { ...input, cashReceived: 5000 };
  expect(await counter.refusal("pos_complete_sale", { input: changed })).toBe("IDEMPOTENCY_KEY_CONFLICT");
});

test("a sale cut off between its intent and its attempt can be changed and sold under its id", async () => {
  const { cloud, counter, shift } = await startSeededShop();
  const input = await shift.checkout({ "MILK-1L": 1 });
  const otherInput = "0".repeat(64);
  counter.query(
    `INSERT INTO pos_activation_intents(request_id,input_hash,completed_at,origin_user_id)
     SELECT '${input.requestId}','${otherInput}',0,user_id FROM auth_session WHERE id='current'`,
  );
  await counter.restart();
  expect((await shift.record()).currentSale.attemptId).toBe(input.requestId);

  const changed = { ...input, cashReceived: input.cashReceived + 10, change: 10 };
  expect((await shift.complete(changed)).saleId).toBe(input.requestId);
  await shift.waitForUploads();
  expect(bookedSales(cloud)).toEqual([input.requestId]);
  expect(counter.value("SELECT cash_received FROM sales")).toBe(changed.cashReceived);
});

test("a refused sale gets its text and leaves the till free for the next", async () => {
  const { cloud, counter, shift } = await startSeededShop({ shop: "pharmacy" });
  const refusalOf = async (input: object) => {
    const text = await counter.refusal("pos_complete_sale", { input });
    await shift.sell({ "BANDAGE-4": 1 });
    return text;
  };
  const tooMany = await shift.checkout({ "THERMO-1": 14 });
  setStock(cloud.state, cloud.product("THERMO-1").id, 2);
  await waitFor("the new stock", async () => (await unitsOnSale(counter, cloud.product("THERMO-1"))) === 2);
  expect(await refusalOf(tooMany)).toBe("INSUFFICIENT_COORDINATOR_STOCK: Digital Thermometer");

  const expired = await shift.checkout({ "AMOX-500": { CAPSULE: 1 } });
  const batchId = Object.values(cloud.state.batches).find(({ batchNo }) => batchNo === "AX118")?.id ?? "";
  expired.items[0].batchAllocations = [{ batchId, quantity: 1 }];
  expect(await refusalOf(expired)).toBe("STOCK_NOT_MANAGED_BY_COORDINATOR");

  const archived = await shift.checkout({ "ORS-1": 1 });
  saveProduct(cloud.state, {
    id: cloud.product("ORS-1").id,
    status: "ARCHIVED",
    archivedAt: "2026-01-01T00:00:00Z",
  });
  await counter.call("pos_sync_outbox");
  expect(await refusalOf(archived)).toBe("Item no longer available");
});

test("an offline sale that the log refuses becomes a conflict and holds up no other", async () => {
  const { cloud, counter, shift, laterDownloads } = await startUnseededShop();
  const [damaged, sound] = [await shift.sell({ "MILK-1L": 1 }), await shift.sell({ "MILK-1L": 2 })];
  counter.query(`UPDATE mesh_offline_sales SET command_json=json_set(command_json,'$.canonical.originUserId','x')
                 WHERE request_id='${damaged}'`);
  cloud.fault(UPLOAD, { status: 503, times: Infinity });
  counter.options.speed = 50;
  await counter.restart();

  await waitFor("the import", () => counter.value("SELECT min(imported) FROM mesh_offline_sales") > 0);
  // Before the log holds the cloud's stock, the counter bills from the cloud's figures, which lack both sales.
  expect(await unitsOnSale(counter, cloud.product("MILK-1L"))).toBe(197);
  laterDownloads.clear();
  expect(
    counter.query(
      "SELECT id,sync_state,message FROM sales LEFT JOIN mesh_receipt_conflicts ON request_id=id",
    ),
  ).toEqual([
    { id: damaged, sync_state: "CONFLICT", message: "INVALID_DEFERRED_RECEIPT" },
    { id: sound, sync_state: "PENDING_UPLOAD", message: null },
  ]);
  expect(await unitsOnSale(counter, cloud.product("MILK-1L"))).toBe(197);
});

test("a counter with no network at all opens its register and sells", async ({ skip }) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const { counter, shift } = await startSeededShop();
  await shift.close();
  Object.assign(counter.options, { launcher: ["unshare", "--net"], env: { BRIMVALE_NETWORK: "" } });
  await counter.restart();
  await (await openShift(counter)).sell({ "MILK-1L": 1 });
  expect(storedSales(counter)).toHaveLength(1);
});
