// A till of a mesh, with a cart on it, is closed and its whole PC backed up; it sells that cart, syncs, and the
// copy is put back while the cloud is out of reach. Nothing on the PC says that it went back, and the cloud cannot
// say whether the cart's number is still the till's: the cashier is told, and the second press sells the cart
// under a new number, which the cloud books beside the sale that the till made before.
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import type { Till } from "../support/till";
import { openShopWithRival } from "../support/window";

const unsynced = "SELECT count(*) FROM sales WHERE sync_state<>'SYNCED'";
const undelivered = "SELECT count(*) FROM desktop_activity_delivery WHERE acknowledged=0";

/** Closed as a cashier closes it, so that the database holds all. */
async function close(till: Till) {
  await till.invoke("pos_exit").catch(() => undefined); // the driver loses the window as it closes
  await till.kill();
}

test("a till of a mesh put back from a whole-PC copy, the cloud out of reach, sells the cart it held once more", async () => {
  const { cloud, till, cashier } = await openShopWithRival();
  // Remembered, so that the cashier can sign in while the cloud is out of reach.
  await close(till);
  await till.start();
  await cashier.signIn(cloud.users.cashier, { remember: true });
  await cashier.scan({ "MILK-1L": 2 });
  await cashier.waitUntilCartSaved();
  await waitFor("the cart's activity to reach the cloud", () => till.home.value(undelivered) === 0, 60_000);
  await close(till);
  const copy = backUp(till, { settingsToo: true });
  await till.start();
  await cashier.signIn();
  await cashier.tender(5000);
  await till.waitForText("Sale Receipt");
  await cashier.closeDialog();
  await waitFor("the sale to be synced", () => till.home.value(unsynced) === 0, 60_000);

  await close(till);
  putBack(till, copy);
  const outage = cloud.fault("/", { drop: true, times: Infinity });
  await till.start();
  await cashier.signIn();
  expect(await cashier.cart()).toEqual({ "Full Cream Milk 1 L": 2 });
  await cashier.tender(5000);
  await till.waitForText("Press Complete Sale again");
  await till.screenshot("/tmp/whole-pc-number-unconfirmed.png");
  till.press("F12");
  await till.waitForText("Sale Receipt");
  await cashier.closeDialog();
  outage.clear();
  await waitFor("the sales to be synced", () => till.home.value(unsynced) === 0, 90_000);

  expect(Object.values(salesOf(cloud.state))).toHaveLength(2);
  expect(till.home.value("SELECT count(*) FROM sales WHERE sync_state='CONFLICT'")).toBe(0);
}, 300_000);
