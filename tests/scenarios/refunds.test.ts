import { expect, test } from "vitest";
import { refundsOf } from "../../tools/cloud/features/refunds";
import { minorUnits } from "../../tools/cloud/values";
import { type Cloud, startShop, waitFor } from "../support";

const REFUNDS = /\/refunds$/;

const refundsIn = (cloud: Cloud) => Object.values(refundsOf(cloud.state));

test("a discounted sale refunded unit by unit gives back exactly what was paid", async () => {
  const { cloud, counter, shift } = await startShop();
  const basket = { "SUGAR-1KG": 3, "ECLAIR-1": 2, "SALT-800G": 1 };
  const saleId = await shift.sell(basket, { discount: 100 });
  await shift.waitForUploads();
  const { id: productId, storeId } = cloud.product("SUGAR-1KG");
  const stock = async () => (await counter.call("pos_get_inventory", { productId, storeId })).quantity;
  await counter.call("pos_sync_outbox");
  expect(await stock()).toBe(497);
  expect(await shift.summary()).toMatchObject({ cashSales: 791, expectedCash: 2791 });

  let paidBack = 0;
  for (const [sku, quantity] of Object.entries(basket)) {
    for (let unit = 0; unit < quantity; unit++) {
      paidBack += minorUnits((await shift.refund(saleId, { [sku]: 1 })).totalAmount);
    }
  }
  expect(paidBack).toBe(79_100);
  expect(await stock()).toBe(500);
  expect((await shift.summary()).expectedCash).toBeCloseTo(2000);
  expect((await counter.call("pos_list_local_sales"))[0]).toMatchObject({
    refundable: false,
    items: [{ refundedQuantity: 3, refundAmount: expect.closeTo(426.13, 1) }, {}, {}],
  });
  await expect(shift.refund(saleId, { "SALT-800G": 1 })).rejects.toThrow(
    "exceeds the remaining sold quantity",
  );

  await counter.call("pos_sync_outbox");
  await shift.waitForActivity();
  expect(refundsIn(cloud)).toHaveLength(6);
  expect(cloud.state.stock[productId].quantity).toBe(500);
});

test("saves at once, and a kill before the acknowledgement, make one refund", async () => {
  const { counter, shift } = await startShop();
  const payload = await shift.prepareRefund(await shift.sell({ "MILK-1L": 4 }), { "MILK-1L": 1 });
  const save = () => counter.call("pos_record_refund", { payload });
  await Promise.allSettled([save(), save(), save()]);

  await counter.restart();
  expect(await counter.call("pos_read_refund_draft")).toEqual({ payload, committed: true, locked: false });
  expect(await save()).toBe(payload.requestId);
  await counter.call("pos_ack_refund", { id: payload.requestId });
  expect(await counter.call("pos_read_refund_draft")).toBeNull();
  expect(counter.value("SELECT count(*) FROM returns_refunds")).toBe(1);
  expect(counter.value("SELECT count(*) FROM sync_mutations")).toBe(1);
});

test("a credit refund whose reply is lost is finished once, as its first cashier", async () => {
  const { cloud, counter, shift } = await startShop();
  const saleId = await shift.sell({ "MILK-1L": 2 }, { method: "CREDIT" });
  await shift.waitForUploads();
  const payload = await shift.prepareRefund(saleId, { "MILK-1L": 1 });

  cloud.fault(REFUNDS, { status: 422 });
  expect(await counter.refusal("pos_record_refund", { payload })).toMatch(/^Return was not accepted/);
  expect(await counter.call("pos_read_refund_draft")).toMatchObject({ locked: false });
  cloud.fault(REFUNDS, { loseReply: true });
  expect(await counter.refusal("pos_record_refund", { payload })).toMatch(/^Return confirmation is pending/);

  await counter.restart();
  await counter.signIn(cloud.users.secondCashier, true);
  cloud.expireTokens();
  expect(await counter.call("pos_read_refund_draft")).toMatchObject({ committed: false, locked: true });
  expect(await counter.refusal("pos_prepare_refund", { payload: { saleId } })).toMatch(/needs confirmation/);
  const id = await counter.call("pos_record_refund", { payload });
  await counter.call("pos_ack_refund", { id });

  await shift.waitForActivity();
  const { cashier } = cloud.users;
  expect(refundsIn(cloud)).toMatchObject([{ actorUserId: cashier.id, totalAmount: "290.00" }]);
  expect(counter.value(`SELECT actor_id FROM desktop_activity_events WHERE event_id='${id}'`)).toBe(
    cashier.id,
  );
  expect(await shift.summary()).toMatchObject({ refunds: 290, expectedCash: 2000 });
  expect(await counter.call("pos_read_refund_draft")).toBeNull();
});

test("a confirmation of another amount is kept for review, and nothing is sent again", async () => {
  const { cloud, counter, shift } = await startShop();
  const saleId = await shift.sell({ "TEA-475G": 2 });
  await shift.waitForUploads();
  const payload = await shift.prepareRefund(saleId, { "TEA-475G": 1 });
  expect(payload.totalAmount).toBe(882);

  cloud.fault(REFUNDS, { rewrite: (reply) => ({ ...reply, totalAmount: "980.00" }) });
  for (let attempt = 0; attempt < 2; attempt++) {
    expect(await counter.refusal("pos_record_refund", { payload })).toMatch(
      /^Refund confirmation needs review/,
    );
  }
  expect(cloud.requestsTo(REFUNDS)).toHaveLength(1);
  expect(counter.value("SELECT count(*) FROM returns_refunds")).toBe(0);
});

test("a refund made offline arrives once as its cashier, and the next cashier stays signed in", async () => {
  const { cloud, counter, shift } = await startShop();
  const { cashier, secondCashier } = cloud.users;
  cloud.goOffline();
  await shift.refund(await shift.sell({ "MILK-1L": 2 }), { "MILK-1L": 1 });
  const receipts = cloud.fault("/pos/activation/recover", { drop: true, times: Infinity });
  cloud.goOnline();
  await counter.signIn(secondCashier, true);
  // The refund overtakes its sale, and must simply be tried again.
  expect(await counter.call("pos_sync_outbox")).toMatchObject({ synced: 0, conflicts: 0 });
  receipts.clear();
  await shift.waitForUploads();
  cloud.expireTokens();

  await counter.call("pos_sync_outbox");
  await counter.call("pos_sync_outbox");
  await shift.waitForActivity();
  expect(refundsIn(cloud)).toMatchObject([{ actorUserId: cashier.id, totalAmount: "290.00" }]);
  expect(await counter.call("pos_read_auth_session")).toMatchObject({ userId: secondCashier.id });
});

test("a pharmacy refunds packs online and queues other items for the cloud to restock", async () => {
  const { cloud, counter, shift } = await startShop({ shop: "pharmacy" });
  const packs = await shift.sell({ "PARA-500": { STRIP: 2 } });
  const plain = await shift.sell({ "BANDAGE-4": 2 });
  await shift.waitForUploads();
  await shift.refund(packs, { "PARA-500": 10 });
  await shift.refund(plain, { "BANDAGE-4": 1 });
  expect(refundsIn(cloud)).toHaveLength(1);

  await counter.call("pos_sync_outbox");
  await shift.waitForActivity();
  expect(refundsIn(cloud)).toHaveLength(2);
  expect(cloud.state.stock[cloud.product("BANDAGE-4").id].quantity).toBe(69);
});

test("the fiscal status follows a sale and its refund from pending to accepted", async () => {
  const { cloud, counter, shift } = await startShop({ env: { BRIMVALE_POS_FISCAL_ENVIRONMENT: "SANDBOX" } });
  const localSaleId = await shift.sell({ "MILK-1L": 2 });
  await shift.refund(localSaleId, { "MILK-1L": 1 });
  await shift.waitForUploads();
  const sources = async () => (await counter.call("pos_fiscal_status", { localSaleId })).sources;
  expect(await sources()).toMatchObject([
    { kind: "SALE", status: { documents: [{ state: "QUEUED" }] } },
    { kind: "REFUND", pendingSync: true },
  ]);

  await counter.call("pos_sync_outbox");
  await waitFor("acceptance", async () => (await sources())[1].status.documents[0].state === "ACCEPTED");
  cloud.fault("/merchant/fiscal", { status: 500 });
  expect(await sources()).toMatchObject([{ unavailable: true }, { status: { applies: true } }]);

  counter.options.env = { BRIMVALE_POS_FISCAL_ENVIRONMENT: "sandbox" };
  await counter.restart();
  await expect(sources()).rejects.toThrow("Fiscal environment must be SANDBOX or PRODUCTION");
});
