// A counter group's uploads while its counters sell: the coordinator and each counter send the same sales to the
// cloud, and a counter's cashier activity may reach the cloud after the coordinator's copy of its sale.
import { setTimeout as delay } from "node:timers/promises";
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { setStock } from "../../tools/cloud/writes";
import { type Cloud, startCloud, waitFor } from "../support";
import { registerId, startGroup, untilNotBusy } from "../support/group";
import { unitsOnSale } from "../support/peers";
import type { Shift } from "../support/shift";

const SALE_GAP_MS = 300;

/** Sells a litre of milk every 300 ms until stopped; a counter that lost its power is waited for. */
function keepSelling(shift: Shift) {
  let selling = true;
  const done = (async () => {
    while (selling) {
      await untilNotBusy(() => shift.sell({ "MILK-1L": 1 })).catch(() => waitForRecovery(shift));
      await delay(SALE_GAP_MS);
    }
  })();
  return () => {
    selling = false;
    return done;
  };
}

/** The counter is up again and has finished the sale that its power cut interrupted. */
const waitForRecovery = (shift: Shift) =>
  waitFor("the counter to finish its interrupted sale", async () => {
    await shift.counter.call("pos_lan_status");
    return shift.counter.value("SELECT count(*) FROM mesh_attempt") === 0;
  });

const DISRUPTIONS: { name: string; disrupt: (cloud: Cloud, shifts: Shift[]) => Promise<void> }[] = [
  {
    name: "a member's power cut",
    disrupt: async (_cloud, [, , { counter }]) => {
      await counter.kill();
      await delay(2_000);
      await counter.start();
    },
  },
  {
    name: "a member whose cashier activity the cloud refuses for 30 s",
    disrupt: async (cloud, [{ counter: host }]) => {
      const register = registerId(cloud, 2);
      const fault = cloud.fault("/merchant/pos/activity", {
        status: 503,
        times: Infinity,
        when: ({ body }) => body?.registerId === register,
      });
      await delay(20_000);
      // As a coordinator of the version before recorded them.
      const waiting =
        "UPDATE lan_cloud_state SET state='CONFLICT' WHERE state='WAITING' RETURNING request_id";
      expect(host.query(waiting).length).toBeGreaterThan(0);
      await delay(10_000);
      fault.clear();
    },
  },
];

test.each(DISRUPTIONS)(
  "a group of three selling every 300 ms through $name books every sale once, with no conflict, and takes the cloud's stock",
  async ({ disrupt }) => {
    const cloud = await startCloud();
    const shifts = await startGroup(cloud, 2);
    const [{ counter: host }] = shifts;
    const stops = shifts.map(keepSelling);
    await delay(3_000);
    const disruption = disrupt(cloud, shifts);
    await delay(6_000);
    // Set by the owner in the cloud while the shop sells; the counters' sales bring it about.
    const bread = cloud.product("BREAD-L");
    setStock(cloud.state, bread.id, 77);
    const figureSetAt = Date.now();
    await delay(3_000);
    await Promise.all(stops.map((stop) => stop()));
    await disruption;

    for (const shift of shifts) await shift.waitForUploads();
    await waitFor("the coordinator's uploads", async () => (await host.call("pos_lan_status")).pending === 0);
    expect(host.query("SELECT state, last_error FROM lan_cloud_state WHERE state<>'SYNCED'")).toEqual([]);
    const sold = shifts.flatMap(({ counter }) => counter.query("SELECT id FROM sales").map(({ id }) => id));
    expect(new Set(sold).size).toBe(sold.length);
    expect(Object.keys(salesOf(cloud.state)).sort()).toEqual(sold.sort());

    const milk = cloud.product("MILK-1L");
    for (const { counter } of shifts) {
      await waitFor(
        "the cloud's stock on every counter",
        async () =>
          (await unitsOnSale(counter, bread)) === 77 &&
          (await unitsOnSale(counter, milk)) === cloud.state.stock[milk.id].quantity,
        60_000 - (Date.now() - figureSetAt),
      );
    }
  },
);
