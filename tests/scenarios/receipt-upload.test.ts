import { expect, test } from "vitest";
import { devicesOf } from "../../tools/cloud/features/changes";
import { refundsOf } from "../../tools/cloud/features/refunds";
import { salesOf } from "../../tools/cloud/features/sales";
import { saveProduct, setStock } from "../../tools/cloud/writes";
import { type Counter, startShop, waitFor } from "../support";
import { unitsOnSale, waitForMesh } from "../support/peers";

const RECOVER = "/pos/activation/recover";

const stateOf = (counter: Counter, saleId: string) =>
  counter.value(`SELECT sync_state FROM sales WHERE id='${saleId}'`);
const waitForState = (counter: Counter, saleId: string, state: string) =>
  waitFor(`the sale to be ${state}`, () => stateOf(counter, saleId) === state);

test("a refused receipt holds up no later one; archive, restore and retry end in synced, each audited", async () => {
  const { cloud, counter, shift } = await startShop();
  const input = await shift.checkout({ "MILK-1L": 1 });
  const refusal = cloud.fault(RECOVER, {
    when: ({ body }) => body.requestId === input.requestId,
    status: 422,
    body: { message: "The price is wrong" },
    times: Infinity,
  });
  const { saleId: refused } = await shift.complete(input);
  await waitForState(counter, await shift.sell({ "SUGAR-1KG": 2 }), "SYNCED");
  // The shop's log hears of the booking at the next pass.
  await waitFor(
    "nothing queued",
    async () => (await counter.call<{ queued: number }>("pos_outbox_status")).queued === 0,
  );
  expect(await counter.call("pos_outbox_status")).toMatchObject({ queued: 0, conflicts: 1 });
  expect((await counter.call("pos_sync_debug_snapshot")).outbox).toEqual([
    { id: refused, eventType: "ACTIVATION_SALE", status: "CONFLICT", lastError: "The price is wrong" },
  ]);

  const archive = { ids: [refused], reason: "Checking the price", restore: false, confirmed: true };
  expect(await counter.refusal("pos_archive_sync_conflicts", archive)).toMatch(/^Only the store owner/);
  await counter.signIn(cloud.users.owner);
  for (const [change, error] of [
    [{ confirmed: false }, /^Owner confirmation is required/],
    [{ reason: " four " }, /^Select receipts and enter a reason/],
    [{ ids: [refused, "unknown"] }, /^Receipt is no longer an eligible/],
  ] as const) {
    expect(await counter.refusal("pos_archive_sync_conflicts", { ...archive, ...change })).toMatch(error);
  }
  expect(await counter.call("pos_archive_sync_conflicts", archive)).toBe(1);
  expect(await counter.call("pos_outbox_status")).toMatchObject({ conflicts: 0, archived: 1 });
  expect(await counter.call("pos_retry_sync_conflicts", { ids: [refused] })).toBe(0);

  await counter.call("pos_archive_sync_conflicts", { ...archive, restore: true });
  refusal.clear();
  expect(await counter.call("pos_retry_sync_conflicts", { ids: [refused] })).toBe(1);
  await waitForState(counter, refused, "SYNCED");
  expect(counter.query("SELECT action, previous_error FROM sync_conflict_audit ORDER BY rowid")).toEqual([
    { action: "ARCHIVE_UNSYNCED_RECEIPT", previous_error: expect.stringContaining(cloud.users.owner.id) },
    { action: "RESTORE_ARCHIVED_RECEIPT", previous_error: expect.stringContaining("[ARCHIVED] The price") },
    { action: "RETRY_ACTIVATION_RECEIPT", previous_error: "The price is wrong" },
  ]);
});

test("a refused sale holds up the stock refresh only until the owner archives it", async () => {
  const { cloud, counter, shift } = await startShop();
  await waitForMesh([counter]);
  const refusal = cloud.fault(RECOVER, { status: 409, times: Infinity });
  const refused = await shift.sell({ "MILK-1L": 1 });
  await waitForState(counter, refused, "CONFLICT");
  const waitForUnits = (sku: string, units: number) =>
    waitFor(`${units} of ${sku}`, async () => (await unitsOnSale(counter, cloud.product(sku))) === units);
  setStock(cloud.state, cloud.product("BREAD-L").id, 77);
  await counter.signIn(cloud.users.owner);
  expect(await unitsOnSale(counter, cloud.product("BREAD-L"))).not.toBe(77);

  const archive = { ids: [refused], reason: "Billed by mistake", restore: false, confirmed: true };
  await counter.call("pos_archive_sync_conflicts", archive);
  await waitForUnits("BREAD-L", 77);

  await counter.call("pos_archive_sync_conflicts", { ...archive, restore: true });
  refusal.clear();
  await counter.call("pos_retry_sync_conflicts", { ids: [refused] });
  await waitForState(counter, refused, "SYNCED");
  await waitForUnits("MILK-1L", 199);
});

test("a sale that the log holds but its counter never made holds up no stock refresh", async () => {
  const { cloud, counter, shift } = await startShop();
  await waitForMesh([counter]);
  cloud.fault(RECOVER, { status: 503, times: Infinity });
  await shift.sell({ "MILK-1L": 1 });
  counter.query("DELETE FROM pos_activation_receipts; DELETE FROM sales");
  setStock(cloud.state, cloud.product("BREAD-L").id, 77);
  await waitFor("the refresh", async () => (await unitsOnSale(counter, cloud.product("BREAD-L"))) === 77);
});

test("a receipt waits out failures, is booked once, is a conflict when it is unreadable, and goes under a number of its own when the cloud booked another sale under its own", async () => {
  const { cloud, counter, shift } = await startShop({ shop: "pharmacy" });
  const outage = cloud.fault(RECOVER, { status: 503, times: Infinity });
  const sales = [];
  for (let count = 0; count < 3; count++) sales.push(await shift.sell({ "ORS-1": 1 }));
  const [sound, unreadable, mismatched] = sales;
  counter.query(`UPDATE pos_activation_receipts SET envelope_json='{' WHERE request_id='${unreadable}'`);
  cloud.fault(RECOVER, { loseReply: true });
  cloud.fault(RECOVER, { rewrite: (sale) => ({ ...sale, saleId: null }) });
  cloud.fault(RECOVER, {
    when: ({ body }) => body.requestId === mismatched,
    rewrite: (sale) => ({ ...sale, items: [] }),
  });
  outage.clear();

  await waitForState(counter, mismatched, "SYNCED");
  expect(sales.map((id) => stateOf(counter, id))).toEqual(["SYNCED", "CONFLICT", "SYNCED"]);
  const [first, other, own] = Object.values(salesOf(cloud.state));
  expect([first.idempotencyKey, other.idempotencyKey]).toEqual([sound, mismatched]);
  expect(own.id).toBe(counter.value(`SELECT server_id FROM sales WHERE id='${mismatched}'`));
  expect(own.idempotencyKey).not.toBe(mismatched);
  // A retry sends the sale under its own number again, which books nothing twice.
  counter.query(`UPDATE pos_activation_receipts SET server_id=NULL WHERE request_id='${mismatched}'`);
  await counter.call("pos_sync_outbox");
  expect(Object.keys(salesOf(cloud.state))).toHaveLength(3);
});

test("a refund reaches the cloud as the cashier who made it, whoever is signed in by then", async () => {
  const { cloud, counter, shift } = await startShop();
  const saleId = await shift.sell({ "MILK-1L": 3 });
  await shift.waitForUploads();
  cloud.goOffline();
  await shift.refund(saleId, { "MILK-1L": 1 });
  cloud.goOnline();
  cloud.expireTokens();
  await counter.signIn(cloud.users.secondCashier);

  expect(await counter.call("pos_sync_outbox")).toMatchObject({ synced: 1, failed: 0 });
  expect(Object.values(refundsOf(cloud.state))).toMatchObject([{ actorUserId: cloud.users.cashier.id }]);
  expect(counter.value("SELECT sync_state FROM returns_refunds")).toBe("SYNCED");
});

test("killed between a page's commit and its acknowledgement, amid sales, a counter ends with the cloud's tables", async () => {
  const { cloud, counter, shift } = await startShop({ generatedProducts: 600 });
  for (const [index, { id }] of Object.values(cloud.state.products).slice(-600).entries()) {
    saveProduct(cloud.state, { id, regularPrice: `${index + 1}.00` });
    setStock(cloud.state, id, index);
  }
  const secondAck = cloud.fault("/merchant/desktop/sync/ack", { skip: 1, hang: true, drop: true });
  const killed = counter.refusal("pos_sync_outbox");
  do await shift.sell({ "SUGAR-1KG": 1 });
  while (secondAck.hits === 0);
  await counter.restart();
  await killed;
  expect(counter.query("SELECT last_pulled_version, pending_ack_version FROM device_sync_state")).toEqual([
    { last_pulled_version: 500, pending_ack_version: 1000 },
  ]);

  await shift.waitForUploads();
  await counter.call("pos_sync_outbox");
  const inCloud = Object.values(cloud.state.products).map(({ id, effectivePrice }) => ({
    id,
    price: Number(effectivePrice),
    quantity: cloud.state.stock[id].quantity,
  }));
  expect(
    counter.query(
      "SELECT id, effective_price AS price, quantity FROM products JOIN inventory ON product_id=id ORDER BY products.rowid",
    ),
  ).toEqual(inCloud);
  expect(Object.values(devicesOf(cloud.state))).toMatchObject([
    { appliedVersion: cloud.state.changes.length },
  ]);
});
