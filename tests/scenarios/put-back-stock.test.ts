// A counter put back from a copy that names the shop's other counters, while it cannot reach them: it bills
// offline, and its own figures are as old as the copy. With the cloud answering, it takes the cloud's stock
// first, so that what the shop sold since the copy never sells again.
import { expect, test } from "vitest";
import { setStock } from "../../tools/cloud/writes";
import { startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { addCounter, unitsOnSale, waitForMesh } from "../support/peers";
import type { Shift } from "../support/shift";
import { leaderAmong, offlineSales, soldUnits } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const SOLD_OUT = /^INSUFFICIENT_COORDINATOR_STOCK: /;

const statusOf = async ({ counter }: Shift) =>
  (await counter.call("pos_outbox_status")) as { meshNotice: string; queued: number; pending: number };

test.for([
  { shop: 2, away: "switched off" },
  { shop: 3, away: "cut off from it" },
])(
  "a counter put back from a copy of its data folder, the others of a shop of $shop $away, sells nothing that the shop sold since",
  async ({ shop, away }, { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const cloud = await startCloud();
    const tea = cloud.product("TEA-475G");
    setStock(cloud.state, tea.id, 4);
    const network = new ShopNetwork(cloud);
    const shifts: Shift[] = [];
    for (let pc = 0; pc < shop; pc++) shifts.push(await addCounter(cloud, pc, await network.addPc(pc)));
    await waitForMesh(shifts.map(({ counter }) => counter));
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
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const shifts: Shift[] = [];
  for (let pc = 0; pc < 2; pc++) shifts.push(await addCounter(cloud, pc, await network.addPc(pc)));
  await waitForMesh(shifts.map(({ counter }) => counter));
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
  const cloud = await startCloud();
  const tea = cloud.product("TEA-475G");
  setStock(cloud.state, tea.id, 4);
  const network = new ShopNetwork(cloud);
  const shifts: Shift[] = [];
  for (let pc = 0; pc < 2; pc++) shifts.push(await addCounter(cloud, pc, await network.addPc(pc)));
  await waitForMesh(shifts.map(({ counter }) => counter));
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
