// The counter that founded the shop, whose log names only itself: a copy from before the other counters joined,
// put back, and its log read without its write-ahead log after a power cut. Either way it is one of the shop's:
// it follows the shop's leader, sells no unit twice, and tells no owner that it is the shop's only counter.
import { existsSync, rmSync } from "node:fs";
import { expect, test } from "vitest";
import { setStock } from "../../tools/cloud/writes";
import { type Cloud, startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import {
  addCounter,
  type PcOptions,
  replicaFile,
  replicaValue,
  unitsOnSale,
  waitForMesh,
} from "../support/peers";
import type { Shift } from "../support/shift";
import { lastIndex, leaderAmong, offlineSales, soldUnits } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const statusOf = async ({ counter }: Shift) =>
  (await counter.call("pos_outbox_status")) as {
    meshNotice: string;
    booksNotice: string;
    queued: number;
    pending: number;
  };

/** The first counter alone, then with `others` more, each on its `pc`. `beforeOthers` runs while it is still
 * alone. */
async function growShop(
  cloud: Cloud,
  others: number,
  beforeOthers: (first: Shift) => Promise<void>,
  pc: (register: number) => Promise<PcOptions> = async () => ({}),
) {
  const first = await addCounter(cloud, 0, await pc(0));
  await waitForMesh([first.counter]);
  await first.sell({ "MILK-1L": 1 });
  await first.waitForUploads();
  await beforeOthers(first);
  const shifts = [first];
  for (let register = 1; register <= others; register++)
    shifts.push(await addCounter(cloud, register, await pc(register)));
  await waitForMesh(shifts.map(({ counter }) => counter));
  return shifts;
}

/** As the guide has it: a copy goes back once the counter's sync status says synced. */
async function waitForSynced(shift: Shift) {
  await waitFor("the sync status to say synced", async () => {
    const { queued, pending } = await statusOf(shift);
    return queued === 0 && pending === 0;
  });
}

/** The shop sells on as one: nothing billed offline, the last unit once, the same stock everywhere, and the
 * cloud's new figure taken. */
async function expectOneShop(cloud: Cloud, shifts: Shift[], milkSold: number) {
  // A counter bills offline while a sale it billed so waits to be taken into the shop's log, to keep their order.
  const waiting = "SELECT count(*) FROM mesh_offline_sales WHERE imported=0";
  for (const { counter } of shifts) {
    await waitFor(
      "the shop's log to take the offline sales",
      () => counter.home.value(waiting) === 0,
      30_000,
    );
  }
  const offline = shifts.map(offlineSales);
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  expect(shifts.map(offlineSales)).toEqual(offline);
  for (const shift of shifts) {
    await expect(shift.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
  }
  for (const shift of shifts) await shift.waitForUploads();
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
  expect(soldUnits(cloud, "MILK-1L")).toBe(milkSold + shifts.length);
  const milk = cloud.product("MILK-1L");
  const left = 200 - milkSold - shifts.length;
  await waitFor("the same stock at every counter", async () => {
    for (const { counter } of shifts) if ((await unitsOnSale(counter, milk)) !== left) return false;
    return true;
  });
  const rice = cloud.product("RICE-5KG");
  setStock(cloud.state, rice.id, 77);
  await waitFor("the cloud's figure at every counter", async () => {
    for (const { counter } of shifts) if ((await unitsOnSale(counter, rice)) !== 77) return false;
    return true;
  });
}

test.for([
  { copied: "its data folder", shop: 2, settingsToo: false },
  { copied: "its data folder", shop: 3, settingsToo: false },
  { copied: "its whole PC", shop: 2, settingsToo: true },
  { copied: "its whole PC", shop: 3, settingsToo: true },
])(
  "the first counter put back from a copy of $copied taken while it was alone follows a shop of $shop",
  async ({ shop, settingsToo }) => {
    const cloud = await startCloud();
    let backup = "";
    const shifts = await growShop(cloud, shop - 1, async (first) => {
      await first.counter.stop();
      backup = backUp(first.counter, { settingsToo });
      await first.counter.start();
    });
    const [first, second] = shifts;
    await second.sell({ "SAFFRON-1G": 1 });
    for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
    for (const shift of shifts) await shift.waitForUploads();
    await waitForSynced(first);

    await first.counter.stop();
    putBack(first.counter, backup);
    await first.counter.start();
    const started = Date.now();
    await waitFor("a leader", () => leaderAmong(shifts, cloud));
    expect(Date.now() - started).toBeLessThan(15_000);
    await expectOneShop(cloud, shifts, 1 + shop);
    expect(await statusOf(first)).toEqual(expect.objectContaining({ meshNotice: "", booksNotice: "" }));
  },
);

/** Whether the log was ever marked as gone back. */
const MARKED = "SELECT count(*) FROM replica_meta WHERE key='gone_back'";

// Started away from the shop's network and the internet, the copy cannot know of the others and leads its log
// alone; once it meets the shop, the cloud's roster must make it one of the shop's before it adds the others to
// its own log.
test("the first counter put back while cut off from the shop sells alone, then follows the shop once it meets it", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const first = await addCounter(cloud, 0, await network.addPc(0));
  await waitForMesh([first.counter]);
  await first.sell({ "MILK-1L": 1 });
  await first.waitForUploads();
  await first.counter.stop();
  const backup = backUp(first.counter);
  await first.counter.start();
  const shifts = [first];
  for (const pc of [1, 2]) shifts.push(await addCounter(cloud, pc, await network.addPc(pc)));
  await waitForMesh(shifts.map(({ counter }) => counter));
  const second = shifts[1];
  await second.sell({ "SAFFRON-1G": 1 });
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  for (const shift of shifts) await shift.waitForUploads();

  await first.counter.stop();
  putBack(first.counter, backup);
  network.cutOff(0);
  network.stallInternet(0);
  await first.counter.start();
  // Its copy's log, led alone, grows past where the shop's reaches, so that the shop's entries cannot simply
  // take the place of those that it confirmed alone.
  let soldAlone = 0;
  for (; soldAlone < 3 || Number(lastIndex(first)) <= Number(lastIndex(second)); soldAlone++)
    await first.sell({ "MILK-1L": 1 });
  expect(offlineSales(first)).toBe(0);
  network.reconnect(0);
  network.restoreInternet(0);
  // The cloud's roster names the others before its copy takes them in: it finds that the shop's log reaches
  // further, and never leads its copy again.
  await waitFor(
    "the first counter to find its copy old",
    () => replicaValue(first.counter, MARKED) === 1,
    30_000,
  );
  const offline = offlineSales(first);
  await first.sell({ "MILK-1L": 1 });
  await expect(first.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
  expect(offlineSales(first)).toBe(offline);
  await first.waitForUploads();
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
  expect(soldUnits(cloud, "MILK-1L")).toBe(1 + shifts.length + soldAlone + 1);
  expect(await statusOf(first)).toEqual(expect.objectContaining({ meshNotice: "", booksNotice: "" }));
});

// The cloud's roster names the others, which may hold more of the shop's log than the copy: it never leads its
// copy over theirs, bills offline meanwhile and says why, and follows the shop's log once they answer.
test.for([
  { copied: "its whole PC", settingsToo: true, shop: 2, away: "switched off" },
  { copied: "its data folder", settingsToo: false, shop: 3, away: "switched off" },
  { copied: "its data folder", settingsToo: false, shop: 2, away: "cut off from it" },
  { copied: "its whole PC", settingsToo: true, shop: 3, away: "cut off from it" },
])(
  "the first counter put back from a copy of $copied taken while it was alone, the others of a shop of $shop $away, leads nothing",
  async ({ settingsToo, shop, away }, { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const cloud = await startCloud();
    const network = new ShopNetwork(cloud);
    let backup = "";
    const shifts = await growShop(
      cloud,
      shop - 1,
      async (first) => {
        await first.counter.stop();
        backup = backUp(first.counter, { settingsToo });
        await first.counter.start();
      },
      (pc) => network.addPc(pc),
    );
    const [first, ...others] = shifts;
    await others[0].sell({ "SAFFRON-1G": 1 });
    for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
    for (const shift of shifts) await shift.waitForUploads();
    await waitForSynced(first);

    await first.counter.stop();
    putBack(first.counter, backup);
    if (away === "switched off") {
      for (const { counter } of others) await counter.stop();
    } else {
      network.cutOff(0);
    }
    await first.counter.start();
    const copyReaches = lastIndex(first);
    const offline = offlineSales(first);
    for (let sale = 0; sale < 2; sale++) await first.sell({ "MILK-1L": 1 });
    expect(offlineSales(first)).toBe(offline + 2);
    expect(lastIndex(first)).toBe(copyReaches);
    await waitFor("the sync status to say why", async () =>
      (await statusOf(first)).meshNotice.startsWith(
        "This counter's copy of the shop's log names no other counter, while the shop has others",
      ),
    );

    if (away === "switched off") {
      for (const { counter } of others) await counter.start();
    } else {
      network.reconnect(0);
    }
    await waitFor(
      "the first counter to find its copy old",
      () => replicaValue(first.counter, MARKED) === 1,
      30_000,
    );
    await waitFor("a leader", () => leaderAmong(shifts, cloud), 30_000);
    // Its sales go to the leader once it holds the shop's log.
    await waitFor(
      "the first counter to take the shop's log",
      () => Number(lastIndex(first)) >= Number(lastIndex(others[0])),
      30_000,
    );
    await expectOneShop(cloud, shifts, 1 + shop + 2);
    expect(await statusOf(first)).toEqual(expect.objectContaining({ meshNotice: "", booksNotice: "" }));
  },
);

/** What happens to the first counter's log in a power cut. */
const SETBACKS: Record<string, (file: string, shift: Shift) => void> = {
  "lost its -wal": (file) => {
    expect(existsSync(`${file}-wal`)).toBe(true);
    for (const suffix of ["-wal", "-shm"]) rmSync(`${file}${suffix}`, { force: true });
  },
  "is found damaged": (file, { counter }) =>
    counter.home.query("UPDATE replica_meta SET value=X'FFFF' WHERE key='hard'", file),
};

test.for([
  { setback: "lost its -wal", shop: 2 },
  { setback: "lost its -wal", shop: 3 },
  { setback: "is found damaged", shop: 2 },
])(
  "the first counter whose log $setback in a power cut follows a shop of $shop",
  async ({ setback, shop }) => {
    const cloud = await startCloud();
    const shifts = await growShop(cloud, shop - 1, async () => {});
    const [first, second] = shifts;
    await second.sell({ "SAFFRON-1G": 1 });
    for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
    for (const shift of shifts) await shift.waitForUploads();

    await first.counter.kill();
    SETBACKS[setback](replicaFile(first.counter), first);
    await first.counter.start();
    await waitFor("a leader", () => leaderAmong(shifts, cloud));
    await expectOneShop(cloud, shifts, 1 + shop);
    expect((await statusOf(first)).booksNotice).toBe("");
  },
);
