// A copy put back holds carts under numbers that the counter which went on from it may have sold under. Each
// sale that its till confirms is booked once, under a number of its own, and the cart it came from can always
// be sold or changed.
import { randomUUID } from "node:crypto";
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import type { Document } from "../../tools/cloud/state";
import { type Cloud, type Counter, openShift, startCloud, startSignedInCounter, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { startGroup, untilNotBusy } from "../support/group";
import { clusterOf, leaderFirst, replicaValue, startMesh } from "../support/peers";
import type { Basket, Shift } from "../support/shift";

type Shop =
  "a lone counter" | "a follower of two" | "the leader of two" | "a group member" | "a group coordinator";

// The cart's number is taken, or the cloud could not say yet that it is not.
const SALE_ID_TAKEN = /^SALE_ID_(TAKEN|UNCONFIRMED)/;
const UNSYNCED = "SELECT count(*) FROM sales WHERE sync_state<>'SYNCED'";
const UNSENT = "SELECT count(*) FROM coordinator_outbox WHERE acknowledged=0";
const SET_ASIDE = "SELECT count(*) FROM lan_cloud_state WHERE state='CONFLICT'";
const ANNOUNCED = `SELECT count(*) FROM replica_entries WHERE instr(entry, CAST('"kind":"Forgets"' AS BLOB))`;

/** A coordinator sends every sale of its group once more: none stays unsent or set aside for the owner. */
async function expectOutboxSettled(counter: Counter) {
  await waitFor("the coordinator's outbox", () => counter.value(UNSENT) === 0);
  expect(counter.value(SET_ASIDE)).toBe(0);
}

async function openCounter(cloud: Cloud, shop: Shop) {
  if (shop === "a lone counter") return openShift(await startSignedInCounter(cloud, { speed: 50 }));
  if (shop.startsWith("a group")) return (await startGroup(cloud, 1))[shop === "a group member" ? 1 : 0];
  const shifts = await leaderFirst(await startMesh(cloud, [{}, {}]), clusterOf(cloud));
  return shifts[shop === "the leader of two" ? 0 : 1];
}

/** As the owner waits for "Synced" before putting a copy back: the shop's log has heard of each booking too. */
async function untilSynced(shift: Shift) {
  await shift.waitForUploads();
  await waitFor("Synced", async () => (await shift.counter.call("pos_outbox_status")).queued === 0);
}

/**
 * Every sale that the till confirmed is booked once, and the cloud holds no other. A sale that the cloud had
 * booked another sale under the number of is booked under a number of its own, which the counter keeps.
 */
function expectBookedOnce(cloud: Cloud, counter: Counter, sold: string[]) {
  const booked = salesOf(cloud.state);
  const cloudIds = new Set(Object.values(booked).map(({ id }) => id));
  const bookedAs = new Set(
    sold
      .flatMap((id) => [booked[id]?.id, counter.value(`SELECT server_id FROM sales WHERE id='${id}'`)])
      .filter((id) => id),
  );
  expect(Object.keys(booked)).toHaveLength(sold.length);
  expect([...bookedAs].sort()).toEqual([...cloudIds].sort());
}

/** Sells the basket as the page does: under the cart's own number, and again under a new one if told to. */
async function sellTheCart(shift: Shift, basket: Basket) {
  const requestId = (await shift.record()).currentSale.attemptId;
  return untilNotBusy(() => shift.sell(basket, { requestId })).catch((error) =>
    SALE_ID_TAKEN.test(error.message) ? untilNotBusy(() => shift.sell(basket)) : Promise.reject(error),
  );
}

/**
 * Backs the counter up with an emptied cart, sells that cart's basket until the cloud has booked it, and puts
 * the copy back: the copy's cart holds the number of the sale that was made since, which the list begins with.
 */
async function putBackWithAnEmptiedCart(shift: Shift, settingsToo: boolean) {
  const { counter } = shift;
  await shift.scan({ "MILK-1L": 1 });
  await shift.scan({});
  await shift.waitForActivity();
  await counter.stop();
  const copy = backUp(counter, { settingsToo });
  await counter.start();
  const sold = [await sellTheCart(shift, { "MILK-1L": 1 })];
  await untilSynced(shift);
  await shift.waitForActivity();
  await counter.kill();
  putBack(counter, copy);
  return sold;
}

const rows = (
  [
    "a lone counter",
    "a follower of two",
    "the leader of two",
    "a group member",
    "a group coordinator",
  ] as Shop[]
).flatMap((shop) =>
  [false, true].flatMap((settingsToo) =>
    [false, true].map((outOfReach) => ({
      shop,
      copied: settingsToo ? "whole PC" : "data folder",
      settingsToo,
      cloud: outOfReach ? "out of reach" : "answering",
      outOfReach,
    })),
  ),
);

// The copy's emptied cart is sold again, as the page sells it: under the cart's own number first.
test.each(rows)(
  "$shop whose $copied was put back with an emptied cart sells it once, with the cloud $cloud",
  async ({ shop, settingsToo, outOfReach }) => {
    const cloud = await startCloud();
    const shift = await openCounter(cloud, shop);
    const { counter } = shift;
    const sold = await putBackWithAnEmptiedCart(shift, settingsToo);
    const outage = outOfReach ? cloud.fault("/", { drop: true, times: Infinity }) : undefined;
    await counter.start();
    sold.push(await sellTheCart(shift, { "RICE-5KG": 1 }));
    sold.push(await untilNotBusy(() => shift.sell({ "MILK-1L": 2 })));
    outage?.clear();
    await shift.waitForUploads();
    await shift.waitForActivity();

    expectBookedOnce(cloud, counter, sold);
    expect(counter.value(UNSYNCED)).toBe(0);
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
    if (shop === "a group coordinator") await expectOutboxSettled(counter);
  },
);

// The payment screen was open on the copy; after the put-back the cashier changes the basket and sells it.
test.each(
  [false, true].map((settingsToo) => ({ copied: settingsToo ? "whole PC" : "data folder", settingsToo })),
)(
  "a group coordinator whose $copied was put back at the payment screen sells a changed basket once",
  async ({ settingsToo }) => {
    const cloud = await startCloud();
    const [shift] = await startGroup(cloud, 1);
    const { counter } = shift;
    const milk = await shift.checkout({ "MILK-1L": 1 });
    await shift.waitForActivity();
    await counter.stop();
    const copy = backUp(counter, { settingsToo });
    await counter.start();
    const sold = [(await untilNotBusy(() => shift.complete(milk))).saleId];
    await untilSynced(shift);
    await shift.waitForActivity();

    await counter.kill();
    putBack(counter, copy);
    await counter.start();
    sold.push(await sellTheCart(shift, { "RICE-5KG": 1 }));
    await shift.waitForUploads();
    expect(await counter.call("pos_retry_sync_conflicts", { ids: sold })).toBe(0);
    await shift.waitForActivity();

    await expectOutboxSettled(counter);
    expectBookedOnce(cloud, counter, sold);
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
  },
);

// In a quiet shop: the copy holds every entry of the log but the sale's, and nothing else enters the log since.
test("a follower put back just after a sale takes that sale back from the shop's log and uploads it", async () => {
  const cloud = await startCloud();
  const [, shift] = await startMesh(cloud, [{}, {}]);
  const { counter } = shift;
  await waitFor(
    "both counters' announcements in the log",
    () => Number(replicaValue(counter, ANNOUNCED)) === 2,
  );
  await counter.stop();
  const copy = backUp(counter);
  await counter.start();
  const uploads = cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
  const sold = await untilNotBusy(() => shift.sell({ "MILK-1L": 1 }));
  const { expectedCash } = await shift.summary();

  await counter.kill();
  putBack(counter, copy);
  await counter.start();
  uploads.clear();
  await waitFor(
    "the sale back in the books",
    () => counter.value(`SELECT count(*) FROM sales WHERE id='${sold}'`) === 1,
  );
  expect((await shift.summary()).expectedCash).toBe(expectedCash);
  await shift.waitForUploads();
  expectBookedOnce(cloud, counter, [sold]);
  expect(((await counter.call("pos_outbox_status")) as { booksNotice: string }).booksNotice).toBe("");
});

// The copy holds the first cashier's sign-in, which the cloud has renewed since and will not renew again, and
// activity of theirs that a cart handed to the second cashier waits behind; the receipts wait in order.
test("a lone counter put back with a spent sign-in names the cashier who must sign in, and then uploads all", async () => {
  const cloud = await startCloud();
  const shift = await openShift(await startSignedInCounter(cloud, { speed: 50 }));
  const { counter } = shift;
  await shift.scan({ "MILK-1L": 1 });
  await shift.hold();
  await shift.waitForActivity();
  const outage = cloud.fault(/^\/merchant\/pos\/activity/, { drop: true, times: Infinity });
  await shift.scan({ "RICE-5KG": 1 });
  await counter.stop();
  const copy = backUp(counter, { settingsToo: true });
  outage.clear();
  cloud.expireTokens();
  await counter.start();
  await shift.save({ ...(await shift.record()), currentSale: { attemptId: randomUUID(), items: [] } });
  const sold = [await untilNotBusy(() => shift.sell({ "MILK-1L": 3 }))];
  await counter.signIn(cloud.users.secondCashier, true);
  await untilSynced(shift);
  await shift.waitForActivity();

  await counter.kill();
  putBack(counter, copy);
  cloud.expireTokens();
  await counter.start();
  await counter.signIn(cloud.users.secondCashier, true);
  sold.push(await sellTheCart(shift, { "RICE-5KG": 1 }));
  await shift.transition("RESUME", (await shift.record()).heldSales[0].id);
  sold.push(await sellTheCart(shift, { "MILK-1L": 1 }));
  for (let sale = 0; sale < 4; sale++) sold.push(await untilNotBusy(() => shift.sell({ "MILK-1L": 1 })));
  const waiting = await waitFor("the cashier named", async () => {
    const status = await counter.call("pos_outbox_status");
    return status.cashiersToSignIn.length > 0 && status;
  });
  expect(waiting).toMatchObject({ cashiersToSignIn: [cloud.users.cashier.displayName] });
  expect(waiting.queued).toBeGreaterThan(0);

  await counter.signIn(cloud.users.cashier, true);
  await shift.waitForUploads();
  await shift.waitForActivity();
  expectBookedOnce(cloud, counter, sold);
  expect((await counter.call("pos_outbox_status")).cashiersToSignIn).toEqual([]);
  expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
});

// The member's own uploads stop once its sale has moved, so that only the coordinator can book it.
test("a group member whose sale went on in a session of its own has its coordinator send it there", async () => {
  const cloud = await startCloud();
  const [host, shift] = await startGroup(cloud, 1);
  const { counter } = shift;
  const sold = await putBackWithAnEmptiedCart(shift, true);
  await counter.start();
  const { activitySessionId } = (await shift.record()).currentSale;
  const moved = ({ body }: { body: Document }) => body.sale?.activitySessionId !== activitySessionId;
  const memberUploads = cloud.fault("/pos/activation/recover", { status: 503, times: Infinity, when: moved });
  const sale = await sellTheCart(shift, { "RICE-5KG": 1 });
  sold.push(sale);

  await expectOutboxSettled(host.counter);
  const session = `SELECT json_extract(envelope_json,'$.sale.activitySessionId') FROM pos_activation_receipts WHERE request_id='${sale}'`;
  expect(counter.value(session)).not.toBe(activitySessionId);
  expect(salesOf(cloud.state)[sale].activitySessionId).toBe(counter.value(session));
  memberUploads.clear();
  await shift.waitForUploads();
  expectBookedOnce(cloud, counter, sold);
});

type LeftOnTheCounter = "a cart with lines" | "a cart with lines and two held carts" | "the payment screen";

const CARTS: Record<LeftOnTheCounter, Basket[]> = {
  "a cart with lines": [{ "MILK-1L": 2 }],
  "a cart with lines and two held carts": [
    { "RICE-5KG": 1 },
    { "MILK-1L": 1, "RICE-5KG": 1 },
    { "MILK-1L": 3 },
  ],
  "the payment screen": [{ "RICE-5KG": 2 }],
};

/** Leaves the carts on the counter: all but the last held, the last one current, at the payment screen if so. */
async function leaveCarts(shift: Shift, left: LeftOnTheCounter) {
  const baskets = CARTS[left];
  const held: string[] = [];
  for (const basket of baskets.slice(0, -1)) {
    await shift.scan(basket);
    held.push(await shift.hold());
  }
  const current = baskets[baskets.length - 1];
  if (left === "the payment screen") await shift.checkout(current);
  else await shift.scan(current);
  return held;
}

/** As the cashier sells what the counter held at its start: each held cart resumed and sold, then the cart. */
async function sellTheCarts(shift: Shift, left: LeftOnTheCounter, held: string[]) {
  const baskets = CARTS[left];
  const sold = [await sellTheCart(shift, baskets[baskets.length - 1])];
  for (const [position, id] of held.entries()) {
    await shift.transition("RESUME", id);
    sold.push(await sellTheCart(shift, baskets[position]));
  }
  return sold;
}

const sameBasketRows = [
  ...(["a cart with lines", "a cart with lines and two held carts", "the payment screen"] as const).flatMap(
    (left) =>
      [false, true].map((outOfReach) => ({
        shop: "a lone counter" as Shop,
        settingsToo: true,
        left,
        outOfReach,
      })),
  ),
  ...(
    [
      ["a follower of two", true],
      ["a group member", false],
      ["a group member", true],
    ] as const
  ).map(([shop, settingsToo]) => ({
    shop,
    settingsToo,
    left: "a cart with lines" as const,
    outOfReach: false,
  })),
  ...(
    [
      ["a follower of two", true],
      ["a group member", false],
    ] as const
  ).map(([shop, settingsToo]) => ({
    shop,
    settingsToo,
    left: "a cart with lines" as const,
    outOfReach: true,
  })),
].map((row) => ({
  ...row,
  copied: row.settingsToo ? "whole PC" : "data folder",
  cloud: row.outOfReach ? "out of reach" : "answering",
}));

// The counter that went on from the copy sold its carts; the copy's cashier sells the same baskets again, each
// under the number that its cart holds, as the page sells them. Both sales are real and booked apart.
test.each(sameBasketRows)(
  "$shop whose $copied was put back with $left sells the same baskets again, each booked once, with the cloud $cloud",
  async ({ shop, settingsToo, left, outOfReach }) => {
    const cloud = await startCloud();
    const shift = await openCounter(cloud, shop);
    const { counter } = shift;
    const held = await leaveCarts(shift, left);
    await shift.waitForActivity();
    await counter.stop();
    const copy = backUp(counter, { settingsToo });
    await counter.start();
    await counter.call("pos_activity_recover");
    const sold = await sellTheCarts(shift, left, held);
    await untilSynced(shift);
    await shift.waitForActivity();

    await counter.kill();
    putBack(counter, copy);
    const outage = outOfReach ? cloud.fault("/", { drop: true, times: Infinity }) : undefined;
    await counter.start();
    await counter.call("pos_activity_recover");
    sold.push(...(await sellTheCarts(shift, left, held)));
    outage?.clear();
    await shift.waitForUploads();
    await shift.waitForActivity();

    expectBookedOnce(cloud, counter, sold);
    expect(counter.value(UNSYNCED)).toBe(0);
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
  },
);

// A counter that only restarted keeps its cart's number, whatever the cloud does meanwhile: a sale that its
// first upload booked, whose answer was lost, is booked once all the same.
test.each([
  { cloud: "answering", fault: undefined },
  { cloud: "out of reach", fault: { drop: true, times: Infinity } },
  { cloud: "losing the first answers", fault: { loseReply: true, times: 2 } },
])(
  "a lone counter restarted with a cart with lines sells it under its own number, with the cloud $cloud",
  async ({ fault }) => {
    const cloud = await startCloud();
    const shift = await openCounter(cloud, "a lone counter");
    const { counter } = shift;
    await shift.scan({ "MILK-1L": 2 });
    await shift.waitForActivity();
    await counter.stop();
    const outage = fault && cloud.fault(fault.loseReply ? /sales|recover/ : "/", fault);
    await counter.start();
    await counter.call("pos_activity_recover");
    const { attemptId } = (await shift.record()).currentSale;
    const sold = await shift.sell({ "MILK-1L": 2 }, { requestId: attemptId });
    if (fault?.drop) outage?.clear();
    await shift.waitForUploads();
    await shift.waitForActivity();

    expect(sold).toBe(attemptId);
    if (outage) expect(outage.hits).toBeGreaterThan(0);
    expectBookedOnce(cloud, counter, [sold]);
    expect(counter.value(`SELECT server_id FROM sales WHERE id='${sold}'`)).toBe(
      salesOf(cloud.state)[sold].id,
    );
  },
);

// The copy's cashier sold the cart since the backup; put back, another cashier signs in and sells it. The
// cloud's booking under the cart's number is the first cashier's sale, in the session that its sale closed:
// even for the same basket, it is not this sale.
test.each(
  (
    [
      "a lone counter",
      "a follower of two",
      "the leader of two",
      "a group member",
      "a group coordinator",
    ] as Shop[]
  ).flatMap((shop) =>
    ([{ "MILK-1L": 2 }, { "RICE-5KG": 1 }] as Basket[]).map((basket) => ({
      shop,
      basket,
      same: "MILK-1L" in basket ? "the same basket" : "another basket",
    })),
  ),
)(
  "$shop whose whole PC was put back with a cart that another cashier sells, $same, books it once",
  async ({ shop, basket }) => {
    const cloud = await startCloud();
    const shift = await openCounter(cloud, shop);
    const { counter } = shift;
    await shift.scan({ "MILK-1L": 2 });
    await shift.waitForActivity();
    await counter.stop();
    const copy = backUp(counter, { settingsToo: true });
    await counter.start();
    await counter.call("pos_activity_recover");
    const sold = [await sellTheCart(shift, { "MILK-1L": 2 })];
    await untilSynced(shift);
    await shift.waitForActivity();

    await counter.kill();
    putBack(counter, copy);
    await counter.start();
    // A coordinator's outbox books its sales before its receipts can.
    const receipts =
      shop === "a group coordinator"
        ? cloud.fault("/pos/activation/recover", { status: 503, times: Infinity })
        : undefined;
    await counter.signIn(cloud.users.secondCashier, true);
    await counter.call("pos_activity_recover");
    sold.push(await sellTheCart(shift, basket));
    sold.push(await untilNotBusy(() => shift.sell({ "MILK-1L": 1 })));
    if (receipts) {
      await expectOutboxSettled(counter);
      receipts.clear();
    }
    await shift.waitForUploads();
    await shift.waitForActivity();

    expectBookedOnce(cloud, counter, sold);
    expect(counter.value(UNSYNCED)).toBe(0);
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
  },
);

// The copy's emptied cart is sold into its session, which the counter that went on from the copy had closed,
// while the cloud hears neither activity nor receipts, and a second copy is taken with that sale waiting. The
// counter going on from it uploads the sale, is refused for the closed session and books it in a session of its
// own; put back, the second copy sends the same sale in its first session: that booking is this sale's.
test.each([
  "a lone counter",
  "a follower of two",
  "the leader of two",
  "a group member",
  "a group coordinator",
] as Shop[])(
  "%s put back twice, the second time with a sale that went on in a session of its own, books it once",
  async (shop) => {
    const cloud = await startCloud();
    const shift = await openCounter(cloud, shop);
    const { counter } = shift;
    const sold = await putBackWithAnEmptiedCart(shift, true);
    const unheard = [/^\/merchant\/pos\/activity\//, "/pos/activation/recover"].map((path) =>
      cloud.fault(path, { status: 503, times: Infinity }),
    );
    await counter.start();
    const waiting = await untilNotBusy(() => shift.sell({ "RICE-5KG": 1 }));
    sold.push(waiting);
    await counter.stop();
    const copy = backUp(counter, { settingsToo: true });
    await counter.start();
    for (const fault of unheard) fault.clear();
    await shift.waitForUploads();
    const moved = `SELECT json_extract(envelope_json,'$.sale.activitySessionId') FROM pos_activation_receipts
                   WHERE request_id='${waiting}'`;
    expect(counter.value(moved)).not.toBe(
      counter.value(
        `SELECT json_extract(receipt_json,'$.activitySessionId') FROM sales WHERE id='${waiting}'`,
      ),
    );

    await counter.kill();
    putBack(counter, copy);
    await counter.start();
    await shift.waitForUploads();
    await shift.waitForActivity();
    if (shop === "a group coordinator") await expectOutboxSettled(counter);

    expectBookedOnce(cloud, counter, sold);
    expect(counter.value(UNSYNCED)).toBe(0);
  },
);
