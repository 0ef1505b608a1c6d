// A shop in which every copy of the log went back: none can lead until the owner lets it go on without the sales
// that no copy holds, and the shop then takes the cloud's stock before it sells again, or, where the cloud does
// not answer, sells on from the furthest copy's stock until it does.
import { expect, test } from "vitest";
import { startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { clusterOf, leaderFirst, startMesh, unitsOnSale } from "../support/peers";
import type { Shift } from "../support/shift";
import { leaderAmong, offlineSales, soldUnits } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

interface MeshStatus {
  meshNotice: string;
  meshMayGoOn: boolean;
  booksNotice: string;
}

const statusOf = ({ counter }: Shift) => counter.call<MeshStatus>("pos_outbox_status");

// Two of three confirm sales while the third is off, and both are then put back from copies that lack them: no
// copy holds all of the shop's log, so none can lead until the owner lets the shop go on without those sales.
test.for([
  { cloud: "answers", cloudDown: false },
  { cloud: "cannot be reached", cloudDown: true },
])(
  "a shop whose every copy of the log went back bills offline until the owner lets it go on without the lost sales, while its cloud $cloud",
  async ({ cloudDown }, { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const cloud = await startCloud();
    const network = new ShopNetwork(cloud);
    const shifts = await startMesh(cloud, await network.addPcs(3));
    const [leader, follower, away] = await leaderFirst(shifts, clusterOf(cloud));
    const restored = [leader, follower];
    for (const shift of restored) await shift.sell({ "MILK-1L": 1 });
    const backups = [];
    for (const shift of restored) {
      await shift.counter.stop();
      backups.push(backUp(shift.counter));
      await shift.counter.start();
    }
    // After its start each waits for a leader's word, or every other voter's, before it votes: it sells through
    // the leader before the third goes off.
    for (const shift of restored) await shift.sell({ "MILK-1L": 1 });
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
    const outage = cloudDown ? cloud.fault("/", { drop: true, times: Infinity }) : undefined;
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

    const saffron = cloud.product("SAFFRON-1G");
    if (outage) {
      // No till waits for the cloud for long: the shop sells on from the furthest copy's stock, which still counts
      // the saffron that a lost sale took, until the cloud answers.
      const started = Date.now();
      await away.sell({ "MILK-1L": 1 });
      expect(Date.now() - started).toBeLessThan(15_000);
      expect(offlineSales(away)).toBe(0);
      expect(await unitsOnSale(away.counter, saffron)).toBe(1);
      outage.clear();
      await waitFor("the cloud's saffron at every counter", async () => {
        for (const { counter } of shifts) if ((await unitsOnSale(counter, saffron)) !== 0) return false;
        return true;
      });
    }
    // What a counter billed offline during the standstill goes into the shop's log first: until it has, the
    // counter bills its next sale offline behind it, so that its sales stay in order.
    const waiting = "SELECT count(*) FROM mesh_offline_sales WHERE imported=0";
    for (const { counter } of shifts)
      await waitFor("the standstill's sales in the shop's log", () => counter.value(waiting) === 0);
    // The copies still count the saffron that a lost sale took; the shop takes the cloud's stock before it sells.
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
  },
);
