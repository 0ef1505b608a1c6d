// Counters of a mesh whose copy of the shop's log went back in time: a backup of the data folder, of the whole
// PC or of a running counter put back. A shop in which every copy went back is in shop-log-gone-on.test.ts.
import { expect, test } from "vitest";
import { startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { clusterOf, leaderFirst, startMesh, unitsOnSale } from "../support/peers";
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

  // A sale under an id that the copy sold under since it was made is not taken for that sale. Once the counter
  // has taken that sale back from the shop's log, which may be before or after this, the cart takes a new id
  // at once; until then the shop's log refuses the id by name, and the cart sells under a new one.
  const rice = await follower.checkout({ "RICE-5KG": 1 }, { requestId: soldSince[0] });
  if (rice.requestId === soldSince[0]) {
    await expect(follower.complete(rice)).rejects.toThrow(/^SALE_ID_TAKEN: /);
    await follower.sell({ "RICE-5KG": 1 });
  } else await follower.complete(rice);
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
    const shifts = await startMesh(cloud, await network.addPcs(3));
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
