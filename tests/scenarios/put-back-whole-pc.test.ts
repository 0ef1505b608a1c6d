// After each start a counter may be a copy of its whole PC put back, its settings folder too, that nothing has
// found yet. Until a leader reaches it, or every other voter has told it what it remembers of it, it neither
// stands nor votes; a plain restart still has the shop selling through a leader within seconds.
import { expect, test } from "vitest";
import { startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { clusterOf, leaderFirst, startMesh } from "../support/peers";
import { leaderAmong, offlineSales, soldUnits } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// A copy of a counter's whole home folder, taken while it ran, is put back while the counters that remember it
// are away. Since the copy, it voted in an election of which the copy knows nothing and confirmed sales with
// that leader while the third counter was cut off. With the leader off too, the third counter, which knew it only
// from before the copy, would elect it, or be elected with its vote, beside that leader: two histories of the
// shop's log.
test("a whole PC put back while the counters that remember it are away elects nobody until they are back", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const shifts = await startMesh(cloud, await network.addPcs(3));
  const [leader, restored, away] = await leaderFirst(shifts, clusterOf(cloud));
  const [leaderPc, restoredPc, awayPc] = [leader, restored, away].map((shift) => shifts.indexOf(shift));

  network.cutOff(awayPc);
  await leader.sell({ "MILK-1L": 1 });
  const backup = backUp(restored.counter, { settingsToo: true });
  // The two lose each other for a while and elect anew, one with the other's vote.
  network.cutOff(restoredPc);
  await pause(6_000);
  network.reconnect(restoredPc);
  const leading = await waitFor("a leader of the two", () => leaderAmong([leader, restored], cloud));
  const other = leading === leader.counter ? restored : leader;
  for (const shift of [leader, restored]) await shift.sell({ "MILK-1L": 1 });
  await other.sell({ "SAFFRON-1G": 1 });
  for (const shift of [leader, restored]) await shift.waitForUploads();

  await restored.counter.kill();
  putBack(restored.counter, backup);
  network.cutOff(leaderPc);
  await leader.counter.kill();
  network.reconnect(awayPc);
  await restored.counter.start();
  await pause(15_000);
  expect(await leaderAmong([restored, away], cloud)).toBeUndefined();
  // The counter away bills offline meanwhile, as any counter without a leader does.
  const offline = offlineSales(away);
  await away.sell({ "RICE-5KG": 1 });
  expect(offlineSales(away)).toBe(offline + 1);

  network.reconnect(leaderPc);
  await leader.counter.start();
  await waitFor("a leader", () => leaderAmong(shifts, cloud));
  await expect(away.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
  for (const shift of shifts) await shift.waitForUploads();
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
  expect(soldUnits(cloud, "MILK-1L")).toBe(3);
  expect(soldUnits(cloud, "RICE-5KG")).toBe(1);
});

// A counter that simply restarted hears the leader, or the others' candidate, within seconds.
test.for([
  { shop: "of three, its leader", size: 3, at: 0 },
  { shop: "of three, a follower", size: 3, at: 1 },
  { shop: "of two, its leader", size: 2, at: 0 },
  { shop: "of two, its follower", size: 2, at: 1 },
])("a shop $shop restarted sells through a leader within seconds", async ({ size, at }) => {
  const cloud = await startCloud();
  const shifts = await leaderFirst(
    await startMesh(
      cloud,
      Array.from({ length: size }, () => ({})),
    ),
    clusterOf(cloud),
  );
  const restarted = shifts[at];
  const other = shifts[(at + 1) % size];
  await restarted.counter.kill();
  await restarted.counter.start();
  const started = Date.now();
  await waitFor("a leader", () => leaderAmong(shifts, cloud));
  for (const shift of [restarted, other]) await shift.sell({ "MILK-1L": 1 });
  expect(Date.now() - started).toBeLessThan(10_000);
  expect(shifts.map(offlineSales)).toEqual(shifts.map(() => 0));
});

// The cost: the restarted leader cannot tell a plain restart from a copy put back while the counter that is off
// may remember more of it, so the shop bills offline until that counter is back.
test("a shop of three whose leader restarts while another counter is off bills offline until it is back", async () => {
  const cloud = await startCloud();
  const [leader, follower, off] = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  await off.counter.stop();
  await leader.counter.kill();
  await leader.counter.start();
  await pause(10_000);
  expect(await leaderAmong([leader, follower], cloud)).toBeUndefined();
  const offline = offlineSales(follower);
  await follower.sell({ "MILK-1L": 1 });
  expect(offlineSales(follower)).toBe(offline + 1);

  await off.counter.start();
  const started = Date.now();
  await waitFor("a leader", () => leaderAmong([leader, follower, off], cloud));
  expect(Date.now() - started).toBeLessThan(15_000);
  for (const shift of [leader, follower, off]) await shift.waitForUploads();
  expect(soldUnits(cloud, "MILK-1L")).toBe(1);
});
