import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { startCloud, waitFor } from "../support";
import { Cashier } from "../support/cashier";
import { openTill } from "../support/window";

test("the owner archives a sale that the cloud refused, restores it, and retries it into the cloud", async () => {
  const cloud = await startCloud();
  const till = await openTill(cloud);
  const owner = new Cashier(till, cloud);
  const saleBecomes = (state: string) =>
    waitFor(
      `the sale to be ${state}`,
      () => till.home.value("SELECT sync_state FROM sales") === state,
      60_000,
    );
  async function confirm(tool: string, action: string) {
    await till.click(tool);
    await till.fill("Reason", "Checked with the accountant");
    await till.click("I understand");
    await till.click(action, "footer button");
    await owner.waitForNoDialog();
  }

  await owner.startShift(cloud.users.owner);
  const refusal = cloud.fault("/pos/activation/recover", {
    status: 422,
    body: { message: "The price is wrong" },
    times: Infinity,
  });
  await owner.scan({ "MILK-1L": 1 });
  await owner.payCash(500);
  await saleBecomes("CONFLICT");

  await till.run("document.activeElement.blur()");
  till.typeByHand("ddddddd");
  till.press("ctrl+shift+alt+d");
  await till.click("Debug Off");
  await confirm("Hard Clear / Archive", "Archive (not synced)");
  await saleBecomes("ARCHIVED_UNSYNCED");
  await confirm("Restore Archived", "Restore");
  await saleBecomes("CONFLICT");

  refusal.clear();
  await till.click("Retry Conflicts");
  await saleBecomes("SYNCED");
  expect(Object.keys(salesOf(cloud.state))).toHaveLength(1);
});
