// Counters of a mesh whose copy of the shop's log went back in time: a backup of the data folder, of the whole
// PC or of a running counter put back; and a shop in which every copy went back.
import { expect, test } from "vitest";
import { startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { clusterOf, leaderFirst, startMesh, unitsOnSale } from "../support/peers";
import type { Shift } from "../support/shift";
import { lastIndex, leaderAmong, offlineSales, soldUnits } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

test("a follower put back from its backup sells through the leader at once, against the shop's stock", async () => {
  const cloud = await startCloud();
  const [leader, follower, third] = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  await follower.sell({ "MILK-1L": 1 });
  await follower.waitForUploads();
  await follower.counter.stop();
  const backup = backUp(follower.counter);
  await follower.counter.start();
  const soldSince = [];
  for (let sale = 0; sale < 3; sale++) soldSince.push(await follower.sell({ "MILK-1L": 1 }));
  for (let sale = 0; sale < 3; sale++) await third.sell({ "MILK-1L": 1 });
  await third.sell({ "SAFFRON-1G": 1 });

  await follower.counter.kill();
  putBack(follower.counter, backup);
  const started = Date.now();
  await follower.counter.start();
  await follower.sell({ "MILK-1L": 1 });
  expect(Date.now() - started).toBeLessThan(10_000);
  expect(offlineSales(follower)).toBe(0);
  // The shop's stock is the leader's. It takes the sales made at the restored counter since its copy back
  // into the cloud's stock once that counter has set them aside, which may be before or after this.
  const milk = cloud.product("MILK-1L");
  let shown: number[] = [];
  await waitFor("the shop's stock", async () => {
    shown = [await unitsOnSale(follower.counter, milk), await unitsOnSale(leader.counter, milk)];
    return shown[0] === shown[1];
  }).catch((error) => {
    throw new Error(`${error.message}: the restored counter and the leader show ${shown} units of milk`, {
      cause: error,
    });
  });
  await expect(follower.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);

  // A sale under an id that the copy sold under since it was made is not taken for that sale.
  const rice = await follower.checkout({ "RICE-5KG": 1 }, { requestId: soldSince[0] });
  await expect(follower.complete(rice)).rejects.toThrow(/^SALE_ID_TAKEN: /);
  await follower.sell({ "RICE-5KG": 1 });
  await follower.waitForUploads();
  expect(soldUnits(cloud, "RICE-5KG")).toBe(1);
});

// A backup of the whole PC holds the settings folder too, and a copy taken while the counter runs counts as many
// starts as the settings folder: only what the other counters saw of it since tells that it went back.
test.for([
  { copied: "its data folder while closed", settingsToo: false, whileRunning: false },
  { copied: "its whole PC while closed", settingsToo: true, whileRunning: false },
  { copied: "its data folder while it runs", settingsToo: false, whileRunning: true },
  { copied: "its whole home folder while it runs", settingsToo: true, whileRunning: true },
])(
  "a voter put back from a copy of $copied gives no vote until it has caught up, and the last unit sells once",
  async ({ settingsToo, whileRunning }, { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const cloud = await startCloud();
    const network = new ShopNetwork(cloud);
    const shifts = await startMesh(cloud, await Promise.all([0, 1, 2].map((pc) => network.addPc(pc))));
    const [leader, restored, away] = await leaderFirst(shifts, clusterOf(cloud));
    if (!whileRunning) await restored.counter.stop();
    const backup = backUp(restored.counter, { settingsToo });
    if (!whileRunning) await restored.counter.start();
    for (const shift of [restored, leader, away]) await shift.sell({ "MILK-1L": 1 });
    await restored.waitForUploads(); // only this counter uploads its sale, and its copy lacks it
    network.cutOff(shifts.indexOf(away));
    await leader.sell({ "SAFFRON-1G": 1 });
    expect(offlineSales(leader)).toBe(0);

    await restored.counter.kill();
    putBack(restored.counter, backup);
    // A power cut takes the PC's network with it: nothing that the leader sent into the cut arrives later.
    network.cutOff(shifts.indexOf(leader));
    await leader.counter.kill();
    network.reconnect(shifts.indexOf(away));
    await restored.counter.start();
    const before = lastIndex(away);
    // The counter away lacks the last sale, which the restored one helped confirm: the two elect nobody, and the
    // restored one says why.
    const notice = async () =>
      ((await restored.counter.call("pos_outbox_status")) as { meshNotice: string }).meshNotice;
    await waitFor("the restored counter's notice", notice, 30_000);
    expect(await notice()).toMatch(/^This counter's copy of the shop's log went back /);
    expect(await leaderAmong([restored, away], cloud)).toBeUndefined();
    expect(lastIndex(away)).toBe(before);

    network.reconnect(shifts.indexOf(leader));
    await leader.counter.start();
    await waitFor("a leader", () => leaderAmong(shifts, cloud));
    await expect(away.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
    await restored.sell({ "MILK-1L": 1 });
    for (const shift of shifts) await shift.waitForUploads();
    expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
    expect(soldUnits(cloud, "MILK-1L")).toBe(4);
    const [milk, saffronUnits] = [cloud.product("MILK-1L"), cloud.product("SAFFRON-1G")];
    let shown: number[] = [];
    await waitFor("the same stock at every counter", async () => {
      shown = [];
      for (const { counter } of shifts)
        shown.push(await unitsOnSale(counter, milk), await unitsOnSale(counter, saffronUnits));
      return shown.join() === "196,0,196,0,196,0";
    }).catch((error) => {
      throw new Error(`${error.message}: milk and saffron shown ${shown}`, { cause: error });
    });
  },
);

interface MeshStatus {
  meshNotice: string;
  meshMayGoOn: boolean;
  booksNotice: string;
}

const statusOf = ({ counter }: Shift) => counter.call<MeshStatus>("pos_outbox_status");

// Two of three confirm sales while the third is off, and both are then put back from copies that lack them: no
// copy holds all of the shop's log, so none can lead until the owner lets the shop go on without those sales.
test("a shop whose every copy of the log went back bills offline until the owner lets it go on without the lost sales", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const shifts = await startMesh(cloud, await Promise.all([0, 1, 2].map((pc) => network.addPc(pc))));
  const [leader, follower, away] = await leaderFirst(shifts, clusterOf(cloud));
  const restored = [leader, follower];
  for (const shift of restored) await shift.sell({ "MILK-1L": 1 });
  const backups = [];
  for (const shift of restored) {
    await shift.counter.stop();
    backups.push(backUp(shift.counter));
    await shift.counter.start();
  }
  await away.counter.stop();
  await waitFor("a leader of the two", () => leaderAmong(restored, cloud));
  for (const shift of restored) await shift.sell({ "MILK-1L": 1 });
  await leader.sell({ "SAFFRON-1G": 1 });
  // The cloud has booked the sales that the shop's log is about to lose: its stock holds no saffron.
  for (const shift of restored) await shift.waitForUploads();
  const firstLost = restored
    .map(({ counter }) => counter.home.value("SELECT MAX(completed_at) FROM sales") as string)
    .sort()[0];
  for (const [index, shift] of restored.entries()) {
    await shift.counter.kill();
    putBack(shift.counter, backups[index]);
  }
  for (const shift of restored) await shift.counter.start();

  // While the third is off it may hold what the two lack: the owner is told to turn it on, and offered nothing.
  await waitFor("the put-back counters' notices", async () => (await statusOf(leader)).meshNotice, 30_000);
  await new Promise((resolve) => setTimeout(resolve, 8_000));
  for (const shift of restored) {
    expect(await statusOf(shift)).toMatchObject({
      meshNotice: expect.stringMatching(/Turn on the shop's other counters/),
      meshMayGoOn: false,
    });
  }
  await leader.counter.signIn(cloud.users.owner);
  expect(await leader.counter.refusal("pos_go_on_without_lost_sales")).toMatch(
    /^The shop's counters do not need this now/,
  );

  await away.counter.start();
  const heard = Date.now();
  // Each put-back counter asks the counter that joined last too, which its enrolment record may lack.
  await waitFor(
    "the notices of a shop that no counter can lead",
    async () => {
      for (const shift of restored) {
        if (!(await statusOf(shift)).meshNotice.startsWith("Every counter of the shop is on")) return false;
      }
      return true;
    },
    30_000,
  );
  expect(Date.now() - heard).toBeLessThan(20_000);
  expect(await leaderAmong(shifts, cloud)).toBeUndefined();
  // The cashiers sell on meanwhile, billed offline; those sales are newer than any that the log lost.
  await Promise.all(restored.map((shift) => shift.sell({ "MILK-1L": 1 })));
  expect((await statusOf(away)).meshNotice).toBe("");
  let offered: Shift[] = [];
  await waitFor("the counter that offers the owner's step", async () => {
    offered = [];
    for (const shift of restored) if ((await statusOf(shift)).meshMayGoOn) offered.push(shift);
    return offered.length > 0;
  });
  const [chosen] = offered;
  expect((await statusOf(chosen)).meshNotice).toMatch(/"Go on without the lost sales" here/);
  for (const shift of restored.filter((shift) => !offered.includes(shift))) {
    expect((await statusOf(shift)).meshNotice).toMatch(
      /Another counter's copy reaches further than this one's/,
    );
  }

  // A cashier is refused; the owner's word brings a leader.
  await chosen.counter.signIn(cloud.users.cashier);
  expect(await chosen.counter.refusal("pos_go_on_without_lost_sales")).toBe(
    "Only the store owner can let the shop go on without the lost sales.",
  );
  await chosen.counter.signIn(cloud.users.owner);
  await chosen.counter.call("pos_go_on_without_lost_sales");
  const pressed = Date.now();
  await waitFor("a leader", () => leaderAmong(shifts, cloud));
  expect(Date.now() - pressed).toBeLessThan(10_000);
  expect(chosen.counter.home.query("SELECT action FROM sync_conflict_audit")).toEqual([
    { action: "SHOP_LOG_GONE_ON" },
  ]);
  const status = await statusOf(chosen);
  expect(status.meshNotice).toBe("");
  // Named as the receipts name a time, to the minute, on this machine's clock.
  const since = status.booksNotice.match(
    /^The owner let the shop's counters go on .* the sales made after (\w{3}, \w{3} \d{1,2}, \d{4} {2}\d\d:\d\d [AP]M) on any counter/,
  )?.[1];
  expect(since, status.booksNotice).toBeDefined();
  const lostMinute = new Date(`${firstLost.replace(" ", "T")}Z`).setUTCSeconds(0, 0);
  expect(new Date((since as string).replace("  ", " ")).getTime()).toBeLessThanOrEqual(lostMinute);

  // The copies still count the saffron that a lost sale took; the shop takes the cloud's stock before it sells.
  const saffron = cloud.product("SAFFRON-1G");
  for (const shift of [away, ...restored]) {
    await expect(shift.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
    expect(await unitsOnSale(shift.counter, saffron)).toBe(0);
  }
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);

  const offline = shifts.map(offlineSales);
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  expect(shifts.map(offlineSales)).toEqual(offline);
  for (const shift of shifts) await shift.waitForUploads();
  const milk = cloud.product("MILK-1L");
  const inCloud = cloud.state.stock[milk.id].quantity;
  let shown: number[] = [];
  await waitFor("the cloud's stock at every counter", async () => {
    shown = [];
    for (const { counter } of shifts) shown.push(await unitsOnSale(counter, milk));
    return shown.every((units) => units === inCloud);
  }).catch((error) => {
    throw new Error(`${error.message}: milk shown ${shown}, ${inCloud} in the cloud`, { cause: error });
  });
});
