// Shops of two and three counters in which one counter, or two at once, went back: put back from a backup, or
// found with a damaged log. The shop has a leader again within seconds and loses no confirmed sale.
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { setStock } from "../../tools/cloud/writes";
import { type Counter, startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { clusterOf, leaderFirst, replicaFile, startMesh, submitTo, unitsOnSale } from "../support/peers";
import type { Shift } from "../support/shift";
import { leaderAmong, offlineSales, soldUnits } from "../support/shop-log";

/** What happens to a counter's copy of the shop's log while it is closed, after it sold once more. */
const SETBACKS: { setback: string; prepare: (counter: Counter) => Promise<(file: string) => void> }[] = [
  {
    setback: "put back from its backup",
    prepare: async (counter) => {
      const backup = backUp(counter);
      return () => putBack(counter, backup);
    },
  },
  {
    setback: "found with a damaged log",
    prepare: async (counter) => (file) =>
      counter.home.query("UPDATE replica_meta SET value=X'FFFF' WHERE key='hard'", file),
  },
];

test.for(SETBACKS)(
  "a shop of two has a leader again at once after either counter is $setback, and takes the cloud's figures",
  async ({ prepare }) => {
    const cloud = await startCloud();
    const shifts = await leaderFirst(await startMesh(cloud, [{}, {}]), clusterOf(cloud));
    let milkSold = 0;
    for (const restored of [shifts[1], shifts[0]]) {
      const other = shifts.find((shift) => shift !== restored) as Shift;
      await restored.counter.stop();
      const setBack = await prepare(restored.counter);
      await restored.counter.start();
      for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
      milkSold += 2;
      await restored.waitForUploads();

      await restored.counter.kill();
      setBack(replicaFile(restored.counter));
      await restored.counter.start();
      const started = Date.now();
      await waitFor("a leader", () => leaderAmong(shifts, cloud));
      expect(Date.now() - started).toBeLessThan(10_000);
      const offline = shifts.map(offlineSales);
      for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
      milkSold += 2;
      expect(shifts.map(offlineSales)).toEqual(offline);
      const milk = cloud.product("MILK-1L");
      await waitFor(
        "the same stock on both",
        async () => (await unitsOnSale(restored.counter, milk)) === (await unitsOnSale(other.counter, milk)),
      );
    }
    await shifts[0].sell({ "SAFFRON-1G": 1 });
    await expect(shifts[1].sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
    for (const shift of shifts) await shift.waitForUploads();
    expect(soldUnits(cloud, "MILK-1L")).toBe(milkSold);
    expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);

    // A figure set in the cloud reaches both.
    const rice = cloud.product("RICE-5KG");
    setStock(cloud.state, rice.id, 77);
    await waitFor("the cloud's figure on both", async () => {
      for (const { counter } of shifts) if ((await unitsOnSale(counter, rice)) !== 77) return false;
      return true;
    });
  },
);

// The third counter, on throughout, holds all that the shop confirmed: the two put back vote for it.
test.for([
  { putBack: "two followers", chosen: [1, 2] },
  { putBack: "the leader and a follower", chosen: [0, 1] },
])("a shop of three with $putBack put back at once has a leader within seconds", async ({ chosen }) => {
  const cloud = await startCloud();
  const shifts = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  const restored = chosen.map((at) => shifts[at]);
  const backups = [];
  for (const { counter } of restored) {
    await counter.stop();
    backups.push(backUp(counter));
    await counter.start();
  }
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  for (const shift of restored) await shift.waitForUploads();

  for (const [at, { counter }] of restored.entries()) {
    await counter.kill();
    putBack(counter, backups[at]);
  }
  await Promise.all(restored.map(({ counter }) => counter.start()));
  const started = Date.now();
  await waitFor("a leader", () => leaderAmong(shifts, cloud));
  expect(Date.now() - started).toBeLessThan(10_000);
  const offline = shifts.map(offlineSales);
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  await shifts[0].sell({ "SAFFRON-1G": 1 });
  for (const shift of shifts.slice(1)) {
    await expect(shift.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
  }
  expect(shifts.map(offlineSales)).toEqual(offline);
  for (const shift of shifts) await shift.waitForUploads();
  expect(soldUnits(cloud, "MILK-1L")).toBe(6);
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
  const milk = cloud.product("MILK-1L");
  await waitFor("the same stock at every counter", async () => {
    for (const { counter } of shifts) if ((await unitsOnSale(counter, milk)) !== 194) return false;
    return true;
  });
});

// The guide has the owner wait for "Synced" before putting a copy back: by then the shop's log has heard that the
// cloud booked each sale, and none of them is taken for a sale that the counter's database lost.
test("a counter put back once its sync status says synced names none of its booked sales as lost", async () => {
  const cloud = await startCloud();
  const shifts = await leaderFirst(await startMesh(cloud, [{}, {}]), clusterOf(cloud));
  const restored = shifts[1];
  await restored.counter.stop();
  const backup = backUp(restored.counter);
  await restored.counter.start();
  const sold = [];
  for (let sale = 0; sale < 3; sale++) sold.push(await restored.sell({ "MILK-1L": 1 }));
  await waitFor("the sync status to say synced", async () => {
    const { queued, pending } = await restored.counter.call<{ queued: number; pending: number }>(
      "pos_outbox_status",
    );
    return queued === 0 && pending === 0;
  });

  await restored.counter.kill();
  putBack(restored.counter, backup);
  await restored.counter.start();
  const leader = await waitFor("a leader", () => leaderAmong(shifts, cloud));
  // Each of the sales is settled in the shop's log, by the cloud's booking.
  await waitFor("the shop's log to hold no open sale", async () => {
    const { body } = await submitTo(leader, clusterOf(cloud), { read: true, stock: false });
    return body.outbox?.length === 0;
  });
  expect(sold.every((id) => salesOf(cloud.state)[id])).toBe(true);
  const { booksNotice } = await restored.counter.call<{ booksNotice: string }>("pos_outbox_status");
  expect(booksNotice).toBe("");
});
