// A counter put back from its backup does again what it did since the backup, which the cloud already holds
// another outcome of: a held cart is sold again. What it did is real, money in the drawer included; the cloud
// books each sale once, and the counter's later sales and activity go on.
import { expect, test } from "vitest";
import { activityOf } from "../../tools/cloud/features/activity";
import { salesOf } from "../../tools/cloud/features/sales";
import { type Cloud, startCloud, startShop } from "../support";
import { backUp, putBack } from "../support/backups";
import { startMesh } from "../support/peers";
import type { Basket, Shift } from "../support/shift";

type Taker = "cashier" | "secondCashier";
type Shop = "a lone counter" | "a follower of two";

const receivedBy = (cloud: Cloud, sessionId: string | null) =>
  activityOf(cloud.state)
    .events.filter((event) => event.sessionId === sessionId)
    .map(({ kind, userId }) => `${kind} by ${cloud.state.users.find(({ id }) => id === userId)?.email}`);

async function openCounter(shop: Shop) {
  if (shop === "a lone counter") return startShop();
  const cloud = await startCloud();
  const [, shift] = await startMesh(cloud, [{}, {}]);
  return { cloud, counter: shift.counter, shift };
}

test.each<[Shop, string, Taker, Taker]>([
  ["a lone counter", "sold by its own cashier, then handed over", "cashier", "secondCashier"],
  ["a lone counter", "handed over, then handed over again", "secondCashier", "secondCashier"],
  ["a lone counter", "handed over, then taken up by its own cashier", "secondCashier", "cashier"],
  ["a follower of two", "sold by its own cashier, then handed over", "cashier", "secondCashier"],
])(
  "on %s, a held cart %s once the counter was put back is booked once each time",
  async (shop, _, first, again) => {
    const { cloud, counter, shift } = await openCounter(shop);
    const { activitySessionId: held } = await shift.scan({ "MILK-1L": 2 });
    const heldId = await shift.hold();
    await shift.waitForActivity();
    await counter.stop();
    const copy = backUp(counter);
    await counter.start();

    const takeUp = async (taker: Taker, id = heldId, basket: Basket = { "MILK-1L": 2 }) => {
      await counter.signIn(cloud.users[taker], true);
      await shift.transition("RESUME", id);
      return shift.sell(basket);
    };
    const sold = [await takeUp(first)];
    await shift.waitForUploads();
    await shift.waitForActivity();

    await counter.kill();
    putBack(counter, copy);
    await counter.start();
    sold.push(await takeUp(again));
    // A later hand-over, which the cloud takes.
    await shift.scan({ "RICE-5KG": 1 });
    const later = await shift.hold();
    sold.push(await takeUp(again === "cashier" ? "secondCashier" : "cashier", later, { "RICE-5KG": 1 }));
    await shift.waitForUploads();
    await shift.waitForActivity();

    expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([...sold].sort());
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
    // Whoever took the cart up is on the record, here and in the cloud.
    if (again === "secondCashier") {
      const cart = salesOf(cloud.state)[sold[1]].activitySessionId;
      expect(receivedBy(cloud, cart)[0]).toBe(`RECOVER by ${cloud.users.secondCashier.email}`);
      const handedOver = `SELECT count(*) FROM desktop_activity_events WHERE session_id='${held}' AND json_extract(payload,'$.kind')='TRANSFERRED'`;
      expect(counter.value(handedOver)).toBe(1);
    }
  },
);

// An emptied cart keeps its session, so the next customer is sold into it. Put back, the counter holds that
// cart unsold again; the cloud closed its session with the sale.
test.each<[Shop, boolean]>([
  ["a lone counter", false],
  ["a follower of two", false],
  ["a lone counter", true],
])(
  "on %s, a cart emptied before the backup (held first: %s) is sold once more in a session of its own",
  async (shop, heldFirst) => {
    const { cloud, counter, shift } = await openCounter(shop);
    const { activitySessionId: emptied } = await shift.scan({ "MILK-1L": 1 });
    if (heldFirst) await shift.transition("RESUME", await shift.hold());
    await shift.scan({});
    await shift.waitForActivity();
    await counter.stop();
    const copy = backUp(counter);
    await counter.start();
    // The page sells the emptied cart under the cart's own attempt, which came back with the copy too; told
    // that the number may be another sale's, it sells under a new one.
    const sellTheCart = async (basket: Basket) =>
      shift
        .sell(basket, { requestId: (await shift.record()).currentSale.attemptId })
        .catch((error) =>
          /^SALE_ID_TAKEN/.test(error.message) ? shift.sell(basket) : Promise.reject(error),
        );
    const sold = [await sellTheCart({ "MILK-1L": 1 })];
    await shift.waitForUploads();
    await shift.waitForActivity();
    expect(salesOf(cloud.state)[sold[0]].activitySessionId).toBe(emptied);

    await counter.kill();
    putBack(counter, copy);
    await counter.start();
    sold.push(await sellTheCart({ "RICE-5KG": 1 }));
    sold.push(await shift.sell({ "MILK-1L": 2 }));
    await shift.waitForUploads();
    await shift.waitForActivity();

    expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([...sold].sort());
    expect(counter.value("SELECT count(*) FROM sales WHERE sync_state<>'SYNCED'")).toBe(0);
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
    const sessions = new Set(sold.map((id) => salesOf(cloud.state)[id].activitySessionId));
    expect(sessions.size).toBe(3);
  },
);

/** Scans and empties a cart, backs the whole PC up while the counter is off, and sells a customer since. */
async function soldSinceABackupOfAnEmptiedCart(shift: Shift) {
  const { counter } = shift;
  await shift.scan({ "MILK-1L": 1 });
  await shift.scan({});
  await shift.waitForActivity();
  await counter.stop();
  const copy = backUp(counter, { settingsToo: true });
  await counter.start();
  const sale = await shift.sell({ "MILK-1L": 1 });
  await shift.waitForUploads();
  return { copy, sale };
}

// Put back with its settings folder, a lone counter cannot tell; the cloud tells it, by refusing what it sends
// into the closed session: the cart's edits, or its sale.
test.each([
  ["sold at once", false],
  ["sold once its first edit reached the cloud", true],
])(
  "a lone counter whose whole PC was put back books the emptied cart's next sale, %s",
  async (_, editFirst) => {
    const { cloud, counter, shift } = await startShop();
    const { copy, sale } = await soldSinceABackupOfAnEmptiedCart(shift);
    const sold = [sale];
    await shift.waitForActivity();

    await counter.kill();
    putBack(counter, copy);
    await counter.start();
    if (editFirst) {
      await shift.scan({ "RICE-5KG": 1 });
      await shift.waitForActivity();
    }
    sold.push(await shift.sell({ "RICE-5KG": 1 }));
    await shift.waitForUploads();
    await shift.waitForActivity();

    expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([...sold].sort());
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
    // The cart goes on as the recovery of an unsigned one, and its edit after that, if any, follows.
    const recovered = receivedBy(cloud, salesOf(cloud.state)[sold[1]].activitySessionId);
    expect([recovered[0], recovered.at(-1)]).toEqual([
      `RECOVER by ${cloud.users.cashier.email}`,
      `COMPLETE by ${cloud.users.cashier.email}`,
    ]);
  },
);

test("Retry Conflicts books a sale that the version before set aside for its closed cart activity", async () => {
  const { cloud, counter, shift } = await startShop();
  const { copy } = await soldSinceABackupOfAnEmptiedCart(shift);
  await counter.kill();
  putBack(counter, copy);
  // What the version before made of the sale after the put-back.
  cloud.fault("/merchant/pos/activity/events", { status: 503, times: Infinity });
  cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
  await counter.start();
  const refused = await shift.sell({ "RICE-5KG": 1 });
  await counter.kill();
  counter.query(`UPDATE pos_activation_receipts SET conflict='The sale''s cashier activity is missing or closed'
                 WHERE request_id='${refused}'`);
  counter.query(`UPDATE sales SET sync_state='CONFLICT',sync_status='CONFLICT' WHERE id='${refused}'`);
  cloud.clearFaults();
  await counter.start();

  expect(await counter.call("pos_retry_sync_conflicts", { ids: [refused] })).toBe(1);
  await shift.waitForUploads();
  expect(salesOf(cloud.state)[refused]).toBeDefined();
  await shift.waitForActivity();
});

// Put back twice: the first copy hands the sold cart over, which the cloud refuses, so its recovery goes out as an
// ordinary event; the second copy, taken before that, hands the cart over once more.
test("a hand-over that the cloud refused is settled again after a second put-back", async () => {
  const { cloud, counter, shift } = await startShop();
  await shift.scan({ "MILK-1L": 1 });
  await shift.waitForActivity();
  await counter.stop();
  const beforeTheSale = backUp(counter);
  await counter.start();
  const sold = [await shift.sell({ "MILK-1L": 1 })];
  await shift.waitForUploads();
  await shift.waitForActivity();

  await counter.kill();
  putBack(counter, beforeTheSale);
  const handOver = cloud.fault(/\/resume$/, { status: 503, times: Infinity });
  await counter.start();
  await counter.signIn(cloud.users.secondCashier, true);
  await shift.scan({ "MILK-1L": 1, "RICE-5KG": 1 });
  await counter.stop();
  const withTheHandOver = backUp(counter);
  handOver.clear();
  await counter.start();
  await shift.waitForActivity();

  await counter.kill();
  putBack(counter, withTheHandOver);
  await counter.start();
  sold.push(await shift.sell({ "MILK-1L": 1, "RICE-5KG": 1 }));
  await shift.waitForActivity();
  expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
  await shift.waitForUploads();
  expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([...sold].sort());
});
