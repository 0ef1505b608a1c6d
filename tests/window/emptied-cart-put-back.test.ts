// A cashier scans an item and takes it off again; the till is closed and backed up, sells, syncs, and is put
// back. The emptied cart came back with the copy, and the next customer's sale goes into a session of its own,
// not into the one that the sale since closed in the cloud.
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import type { Cashier } from "../support/cashier";
import type { Till } from "../support/till";
import { openShop } from "../support/window";

const unsynced = "SELECT count(*) FROM sales WHERE sync_state<>'SYNCED'";

// The cart's number came back with the copy, and may be that of a sale that the till made since: the first
// Complete Sale after the put-back may say so, and the cashier presses it again.
async function sell(till: Till, cashier: Cashier, sku: string) {
  await cashier.scan({ [sku]: 1 });
  await cashier.tender(5000);
  await till.waitForText(/Sale Receipt|Press Complete Sale again/);
  if (!(await till.text()).includes("Sale Receipt")) {
    await till.screenshot("/tmp/emptied-cart-number-taken.png");
    till.press("F12");
    await till.waitForText("Sale Receipt");
  }
  await cashier.closeDialog();
}

/** Closed as a cashier closes it, so that the database holds all. */
async function close(till: Till) {
  await till.invoke("pos_exit").catch(() => undefined); // the driver loses the window as it closes
  await till.kill();
}

test("a till put back with an emptied cart books the next customer's sale once, in a session of its own", async () => {
  const { cloud, till, cashier } = await openShop();
  await cashier.scan({ "MILK-1L": 1 });
  await cashier.waitForFocus("Quantity");
  till.press("Delete");
  await expect.poll(() => cashier.cart()).toEqual({});
  await cashier.waitUntilCartSaved();
  await close(till);
  const copy = backUp(till);
  await till.start();
  await cashier.signIn();

  await sell(till, cashier, "RICE-5KG");
  await waitFor("the sale to be synced", () => till.home.value(unsynced) === 0, 60_000);
  await close(till);
  putBack(till, copy);
  await till.start();
  await cashier.signIn();
  await sell(till, cashier, "MILK-1L");
  await waitFor("the sales to be synced", () => till.home.value(unsynced) === 0, 60_000);
  // What the owner sees: the sales that the copy lacks, not a conflict.
  await till.waitForText("Counter needs attention");
  await till.screenshot("/tmp/emptied-cart-put-back.png");

  const booked = Object.values(salesOf(cloud.state));
  expect(booked).toHaveLength(2);
  expect(new Set(booked.map(({ activitySessionId }) => activitySessionId)).size).toBe(2);
  expect(till.home.value("SELECT count(*) FROM sales WHERE sync_state='CONFLICT'")).toBe(0);
}, 240_000);
