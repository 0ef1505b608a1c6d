// A counter put back from a copy that names the shop's other counters, while it cannot reach them: it bills
// offline, and its own figures are as old as the copy. With the cloud answering, it takes the cloud's stock
// first, so that what the shop sold since the copy never sells again.
import { expect, test } from "vitest";
import type { Fault } from "../../tools/cloud/faults";
import { setStock } from "../../tools/cloud/writes";
import { startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { addCounter, replicaValue, unitsOnSale, waitForMesh } from "../support/peers";
import type { Shift } from "../support/shift";
import { leaderAmong, offlineSales, soldUnits } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const SOLD_OUT = /^INSUFFICIENT_COORDINATOR_STOCK: /;
const UPLOADS = ["/merchant/pos/counter-sales", "/pos/activation/recover"];
const UNAVAILABLE = { status: 503, times: Infinity };
const COUNT_RECOUNTS = `SELECT count(*) FROM replica_entries WHERE instr(entry, CAST('"kind":"Recount"' AS BLOB))`;

const statusOf = async ({ counter }: Shift) =>
  (await counter.call("pos_outbox_status")) as { meshNotice: string; queued: number; pending: number };

/** As the owner waits for "Synced" before putting a copy back: the shop's log has heard of each booking too. */
async function untilSynced(shift: Shift) {
  await shift.waitForUploads();
  await waitFor("Synced", async () => (await statusOf(shift)).queued === 0);
}

/** Waits until the cloud has heard the activity of the cart on the counter, whatever else waits. */
async function untilCartHeard(shift: Shift) {
  const session = (await shift.record()).currentSale.activitySessionId;
  const waiting = `SELECT count(*) FROM desktop_activity_delivery d JOIN desktop_activity_events e USING(event_id)
    WHERE d.acknowledged=0 AND e.session_id='${session}'`;
  await waitFor("the cart's activity to be delivered", () => shift.counter.value(waiting) === 0);
}

/** A shop of `size` counters, each on a PC of its own on the shop's network, with four tea in stock. */
async function openShop(size: number) {
  const cloud = await startCloud();
  const tea = cloud.product("TEA-475G");
  setStock(cloud.state, tea.id, 4);
  const network = new ShopNetwork(cloud);
  const shifts: Shift[] = [];
  for (let pc = 0; pc < size; pc++) shifts.push(await addCounter(cloud, pc, await network.addPc(pc)));
  const counters = shifts.map(({ counter }) => counter);
  await waitForMesh(counters);
  return { cloud, tea, network, shifts, counters };
}

test.for([
  { shop: 2, away: "switched off" },
  { shop: 3, away: "cut off from it" },
])(
  "a counter put back from a copy of its data folder, the others of a shop of $shop $away, sells nothing that the shop sold since",
  async ({ shop, away }, { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const { cloud, tea, network, shifts } = await openShop(shop);
    const [first, ...others] = shifts;
    for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
    for (const shift of shifts) await shift.waitForUploads();
    await waitFor(
      "the tea's figure at the first counter",
      async () => (await unitsOnSale(first.counter, tea)) === 4,
    );

    await first.counter.stop();
    const backup = backUp(first.counter);
    await first.counter.start();
    await waitForMesh(shifts.map(({ counter }) => counter));
    await others[0].sell({ "SAFFRON-1G": 1, "TEA-475G": 4 });
    for (const shift of shifts) await shift.waitForUploads();
    await waitFor("the first counter to say synced", async () => {
      const { queued, pending } = await statusOf(first);
      return queued === 0 && pending === 0;
    });

    await first.counter.stop();
    putBack(first.counter, backup);
    if (away === "switched off") {
      for (const { counter } of others) await counter.stop();
    } else {
      network.cutOff(0);
    }
    await first.counter.start();
    const offline = offlineSales(first);
    await first.sell({ "MILK-1L": 1 });
    expect(offlineSales(first)).toBe(offline + 1);
    await expect(first.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(SOLD_OUT);
    await expect(first.sell({ "TEA-475G": 1 })).rejects.toThrow(SOLD_OUT);
    expect(await unitsOnSale(first.counter, tea)).toBe(0);
    await waitFor("the sync status to say that its copy went back", async () =>
      (await statusOf(first)).meshNotice.startsWith("This counter's copy of the shop's log went back"),
    );

    if (away === "switched off") {
      for (const { counter } of others) await counter.start();
    } else {
      network.reconnect(0);
    }
    await waitFor("a leader", () => leaderAmong(shifts, cloud), 30_000);
    for (const shift of shifts) await shift.waitForUploads();
    expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
    expect(soldUnits(cloud, "TEA-475G")).toBe(4);
    expect(soldUnits(cloud, "MILK-1L")).toBe(shop + 1);
    expect(first.counter.value("SELECT count(*) FROM sales WHERE sync_state='CONFLICT'")).toBe(0);
    const milk = cloud.product("MILK-1L");
    await waitFor("the cloud's stock at every counter", async () => {
      for (const { counter } of shifts) {
        if ((await unitsOnSale(counter, milk)) !== 200 - shop - 1) return false;
        if ((await unitsOnSale(counter, tea)) !== 0) return false;
      }
      return true;
    });
  },
);

// Out of the cloud's reach too, it has nothing newer than its own figures: it bills from them, as any counter
// without a leader does, and does not wait for the cloud with each sale.
test("a counter put back from a copy, away from the shop and the cloud, bills offline from its own figures", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const { cloud, network, shifts } = await openShop(2);
  const [first, second] = shifts;
  await first.sell({ "MILK-1L": 1 });
  await first.waitForUploads();
  await first.counter.stop();
  const backup = backUp(first.counter);
  await first.counter.start();
  await first.counter.stop();
  putBack(first.counter, backup);
  await second.counter.stop();
  network.stallInternet(0);
  await first.counter.start();
  const offline = offlineSales(first);
  await first.sell({ "MILK-1L": 1 });
  const started = Date.now();
  await first.sell({ "MILK-1L": 1 });
  expect(Date.now() - started).toBeLessThan(20_000);
  expect(offlineSales(first)).toBe(offline + 2);
  network.restoreInternet(0);
  await second.counter.start();
  await waitFor("a leader", () => leaderAmong(shifts, cloud), 30_000);
  await first.waitForUploads();
  expect(soldUnits(cloud, "MILK-1L")).toBe(3);
});

// Nothing on a whole PC put back says that it went back: the cloud does, once it holds more of a cart's
// activity than the copy wrote. From then on the copy bills offline as one that found itself on the PC does.
test("a whole PC put back, the other counter of a shop of two switched off, takes the cloud's stock once the cloud shows that it went back", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const { cloud, tea, shifts } = await openShop(2);
  const [first, second] = shifts;
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  for (const shift of shifts) await shift.waitForUploads();
  await waitFor(
    "the tea's figure at the first counter",
    async () => (await unitsOnSale(first.counter, tea)) === 4,
  );
  const cart = { "MILK-1L": 1 };
  await first.scan(cart);
  await first.waitForActivity();

  await first.counter.stop();
  const backup = backUp(first.counter, { settingsToo: true });
  await first.counter.start();
  await first.counter.call("pos_activity_recover");
  await waitForMesh(shifts.map(({ counter }) => counter));
  await first.sell(cart, { requestId: (await first.record()).currentSale.attemptId });
  await second.sell({ "SAFFRON-1G": 1, "TEA-475G": 4 });
  for (const shift of shifts) await shift.waitForUploads();
  await first.waitForActivity();

  await first.counter.stop();
  putBack(first.counter, backup);
  await second.counter.stop();
  await first.counter.start();
  await first.counter.call("pos_activity_recover");
  const offline = offlineSales(first);
  await first.sell({ "MILK-1L": 1 });
  expect(offlineSales(first)).toBe(offline + 1);
  await expect(first.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(SOLD_OUT);
  await expect(first.sell({ "TEA-475G": 1 })).rejects.toThrow(SOLD_OUT);
  await waitFor("the sync status to say that its copy went back", async () =>
    (await statusOf(first)).meshNotice.startsWith("This counter's copy of the shop's log went back"),
  );

  await second.counter.start();
  await waitFor("a leader", () => leaderAmong(shifts, cloud), 30_000);
  for (const shift of shifts) await shift.waitForUploads();
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
  expect(soldUnits(cloud, "TEA-475G")).toBe(4);
  expect(soldUnits(cloud, "MILK-1L")).toBe(4);
  expect(first.counter.value("SELECT count(*) FROM sales WHERE sync_state='CONFLICT'")).toBe(0);
});

// Whole PCs put back while the shop's other counter runs on, or both at once. Neither copy of the shop's log
// knows that it went back, and two copies that both went back lack together what the shop sold since: only the
// cloud, which holds more of their carts' activity, shows it. Each copy holds sales that the cloud had not
// booked yet, as a copy of a busy shop does, so that the shop's log cannot take the cloud's stock as it does
// once nothing waits: it takes it before its next sale, and none of the units that it sold since sells again.
// A shop whose counters were only restarted takes nothing.
test.for([
  { shop: "both counters of a shop of two put back from whole-PC copies", putBack: [0, 1], restart: [0, 1] },
  {
    shop: "one counter of a shop of two put back from a whole-PC copy beside the other",
    putBack: [0],
    restart: [0],
  },
  { shop: "both counters of a shop of two only restarted", putBack: [], restart: [0, 1] },
])(
  "$shop: the first sale refuses what the shop sold since",
  async ({ putBack: copied, restart }, { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const { cloud, tea, shifts, counters } = await openShop(2);
    const second = shifts[1];
    const restored = copied.map((pc) => shifts[pc]);
    const restarted = restart.map((pc) => shifts[pc]);
    for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
    for (const shift of shifts) await shift.waitForUploads();
    await waitFor("the tea's figure at both", async () => {
      for (const counter of counters) if ((await unitsOnSale(counter, tea)) !== 4) return false;
      return true;
    });

    // Each copy holds a cart whose activity the cloud has heard; the first copy is the older.
    const cart = { "MILK-1L": 1 };
    const backups: string[] = [];
    const outages: Fault[] = [];
    for (const shift of restored) {
      await shift.scan(cart);
      await untilCartHeard(shift);
      await shift.counter.stop();
      backups.push(backUp(shift.counter, { settingsToo: true }));
      await shift.counter.start();
      await shift.counter.call("pos_activity_recover");
      await waitForMesh(counters);
      // From the first copy until the last, the cloud books nothing: the later copy holds sales that wait for it.
      if (outages.length === 0) outages.push(...UPLOADS.map((path) => cloud.fault(path, UNAVAILABLE)));
      await shift.sell(cart, { requestId: (await shift.record()).currentSale.attemptId });
      for (const other of shifts) await other.sell({ "MILK-1L": 1 });
    }
    for (const outage of outages) outage.clear();
    await second.sell({ "SAFFRON-1G": 1, "TEA-475G": 4 });
    for (const shift of shifts) await untilSynced(shift);
    for (const shift of shifts) await shift.waitForActivity();

    for (const { counter } of restarted) await counter.stop();
    for (const [at, { counter }] of restored.entries()) putBack(counter, backups[at]);
    await Promise.all(restarted.map(({ counter }) => counter.start()));
    // As a till does when its cashier signs in: the cloud then shows the carts that the copies brought back sold.
    for (const shift of restarted) await shift.counter.call("pos_activity_recover");
    for (const shift of restarted) await shift.waitForActivity();
    const offline = shifts.map(offlineSales);
    // Both tills sell at once, and the first sale of each already refuses what the shop sold since.
    await Promise.all(
      shifts.map(async (shift) => {
        await expect(shift.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(SOLD_OUT);
        await expect(shift.sell({ "TEA-475G": 1 })).rejects.toThrow(SOLD_OUT);
      }),
    );
    for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
    expect(shifts.map(offlineSales)).toEqual(offline);

    for (const shift of shifts) await shift.waitForUploads();
    expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
    expect(soldUnits(cloud, "TEA-475G")).toBe(4);
    const milk = cloud.product("MILK-1L");
    await waitFor("the cloud's stock at both", async () => {
      for (const counter of counters) {
        if ((await unitsOnSale(counter, milk)) !== cloud.state.stock[milk.id].quantity) return false;
        if ((await unitsOnSale(counter, tea)) !== 0) return false;
      }
      return true;
    });
    for (const { counter } of shifts) {
      expect(counter.value("SELECT count(*) FROM sales WHERE sync_state='CONFLICT'")).toBe(0);
      expect(replicaValue(counter, COUNT_RECOUNTS) > 0).toBe(restored.length > 0);
    }
  },
);
