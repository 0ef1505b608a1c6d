import { test } from "vitest";
import { waitFor } from "../support";
import { openShopWithRival } from "../support/window";

test("the cashier who loses the last units to another counter is told, adjusts and completes", async () => {
  const { cloud, rival, till, cashier } = await openShopWithRival();
  await cashier.scan({ "PASTE-150G": 4 });
  const rivalSale = await rival.checkout({ "PASTE-150G": 1 });
  await cashier.waitUntilCartSaved();
  await till.fill("Cash Received", "2000");

  await rival.complete(rivalSale);
  till.press("F12");
  await till.waitForText("Stock changed while you were billing");
  await till.fill("Quantity", "3");
  till.press("Tab");
  await cashier.waitUntilCartSaved();
  await till.click("Complete Sale");
  await till.waitForText("Sale Receipt");
  await waitFor(
    "both sales in the cloud",
    () => cloud.state.stock[cloud.product("PASTE-150G").id].quantity === 0,
  );
});
