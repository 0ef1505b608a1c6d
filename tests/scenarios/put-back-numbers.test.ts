// A copy put back holds carts under numbers that the counter which went on from it may have sold under. Each
// sale that its till confirms is booked once, under a number of its own, and the cart it came from can always
// be sold or changed.
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { type Cloud, startCloud, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { startGroup, untilNotBusy } from "../support/group";
import { startMesh } from "../support/peers";
import type { Basket, Shift } from "../support/shift";

type Shop = "a follower of two" | "a group member";

const SALE_ID_TAKEN = /^SALE_ID_TAKEN/;

async function openCounter(cloud: Cloud, shop: Shop) {
  const [, shift] = shop === "a group member" ? await startGroup(cloud, 1) : await startMesh(cloud, [{}, {}]);
  return shift;
}

/** Sells the basket as the page does: under the cart's own number, and again under a new one if told to. */
async function sellTheCart(shift: Shift, basket: Basket) {
  const requestId = (await shift.record()).currentSale.attemptId;
  return untilNotBusy(() => shift.sell(basket, { requestId })).catch((error) =>
    SALE_ID_TAKEN.test(error.message) ? untilNotBusy(() => shift.sell(basket)) : Promise.reject(error),
  );
}

test.each<{ shop: Shop; cloud: string; outOfReach: boolean }>([
  { shop: "a follower of two", cloud: "answering", outOfReach: false },
  { shop: "a follower of two", cloud: "out of reach", outOfReach: true },
  { shop: "a group member", cloud: "answering", outOfReach: false },
  { shop: "a group member", cloud: "out of reach", outOfReach: true },
])(
  "$shop whose whole PC was put back with an emptied cart sells it once, with the cloud $cloud",
  async ({ shop, outOfReach }) => {
    const cloud = await startCloud();
    const shift = await openCounter(cloud, shop);
    const { counter } = shift;
    await shift.scan({ "MILK-1L": 1 });
    await shift.scan({});
    await shift.waitForActivity();
    await counter.stop();
    const copy = backUp(counter, { settingsToo: true });
    await counter.start();
    const sold = [await sellTheCart(shift, { "MILK-1L": 1 })];
    await shift.waitForUploads();
    await shift.waitForActivity();

    await counter.kill();
    putBack(counter, copy);
    const outage = outOfReach ? cloud.fault("/", { drop: true, times: Infinity }) : undefined;
    await counter.start();
    sold.push(await sellTheCart(shift, { "RICE-5KG": 1 }));
    sold.push(await untilNotBusy(() => shift.sell({ "MILK-1L": 2 })));
    outage?.clear();
    await shift.waitForUploads();
    await shift.waitForActivity();

    expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([...sold].sort());
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
  },
);

test("a follower put back just after a sale takes that sale back from the shop's log and uploads it", async () => {
  const cloud = await startCloud();
  const [, shift] = await startMesh(cloud, [{}, {}]);
  const { counter } = shift;
  await counter.stop();
  const copy = backUp(counter);
  await counter.start();
  const uploads = cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
  const sold = await untilNotBusy(() => shift.sell({ "MILK-1L": 1 }));
  const { expectedCash } = await shift.summary();

  await counter.kill();
  putBack(counter, copy);
  await counter.start();
  uploads.clear();
  await waitFor(
    "the sale back in the books",
    () => counter.value(`SELECT count(*) FROM sales WHERE id='${sold}'`) === 1,
  );
  expect((await shift.summary()).expectedCash).toBe(expectedCash);
  await shift.waitForUploads();
  expect(Object.keys(salesOf(cloud.state))).toEqual([sold]);
  expect(((await counter.call("pos_outbox_status")) as { booksNotice: string }).booksNotice).toBe("");
});
