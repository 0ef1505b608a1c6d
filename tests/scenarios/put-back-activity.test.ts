// A counter put back from its backup does again what it did since the backup, which the cloud already holds
// another outcome of: a held cart is sold again. What it did is real, money in the drawer included; the cloud
// books each sale once, and the counter's later sales and activity go on.
import { expect, test } from "vitest";
import { activityOf } from "../../tools/cloud/features/activity";
import { salesOf } from "../../tools/cloud/features/sales";
import { type Cloud, startCloud, startShop } from "../support";
import { backUp, putBack } from "../support/backups";
import { startMesh } from "../support/peers";
import type { Basket } from "../support/shift";

type Taker = "cashier" | "secondCashier";
type Shop = "a lone counter" | "a follower of two";

const receivedBy = (cloud: Cloud, sessionId: string | null) =>
  activityOf(cloud.state)
    .events.filter((event) => event.sessionId === sessionId)
    .map(({ kind, userId }) => `${kind} by ${cloud.state.users.find(({ id }) => id === userId)?.email}`);

async function openCounter(shop: Shop) {
  if (shop === "a lone counter") return startShop();
  const cloud = await startCloud();
  const [, shift] = await startMesh(cloud, [{}, {}]);
  return { cloud, counter: shift.counter, shift };
}

test.each<[Shop, string, Taker, Taker]>([
  ["a lone counter", "sold by its own cashier, then handed over", "cashier", "secondCashier"],
  ["a lone counter", "handed over, then handed over again", "secondCashier", "secondCashier"],
  ["a lone counter", "handed over, then taken up by its own cashier", "secondCashier", "cashier"],
  ["a follower of two", "sold by its own cashier, then handed over", "cashier", "secondCashier"],
])(
  "on %s, a held cart %s once the counter was put back is booked once each time",
  async (shop, _, first, again) => {
    const { cloud, counter, shift } = await openCounter(shop);
    const { activitySessionId: held } = await shift.scan({ "MILK-1L": 2 });
    const heldId = await shift.hold();
    await shift.waitForActivity();
    await counter.stop();
    const copy = backUp(counter);
    await counter.start();

    const takeUp = async (taker: Taker, id = heldId, basket: Basket = { "MILK-1L": 2 }) => {
      await counter.signIn(cloud.users[taker], true);
      await shift.transition("RESUME", id);
      return shift.sell(basket);
    };
    const sold = [await takeUp(first)];
    await shift.waitForUploads();
    await shift.waitForActivity();

    await counter.kill();
    putBack(counter, copy);
    await counter.start();
    sold.push(await takeUp(again));
    // A later hand-over, which the cloud takes.
    await shift.scan({ "RICE-5KG": 1 });
    const later = await shift.hold();
    sold.push(await takeUp(again === "cashier" ? "secondCashier" : "cashier", later, { "RICE-5KG": 1 }));
    await shift.waitForUploads();
    await shift.waitForActivity();

    expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([...sold].sort());
    expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
    // Whoever took the cart up is on the record, here and in the cloud.
    if (again === "secondCashier") {
      const cart = salesOf(cloud.state)[sold[1]].activitySessionId;
      expect(receivedBy(cloud, cart)[0]).toBe(`RECOVER by ${cloud.users.secondCashier.email}`);
      const handedOver = `SELECT count(*) FROM desktop_activity_events WHERE session_id='${held}' AND json_extract(payload,'$.kind')='TRANSFERRED'`;
      expect(counter.value(handedOver)).toBe(1);
    }
  },
);
