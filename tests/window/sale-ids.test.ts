import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { waitFor } from "../support";
import { openShopWithRival } from "../support/window";

test("a sale whose number another sale of the shop holds is refused by name, and sells under a new one", async () => {
  const { cloud, rival, till, cashier } = await openShopWithRival();
  await cashier.scan({ "RICE-5KG": 1 });
  await cashier.waitUntilCartSaved();
  const { value } = await till.invoke("pos_read_runtime_state");
  const number = value.currentSale.attemptId;
  // As after this counter was put back from a backup, and the number was sold under since.
  await rival.complete(await rival.checkout({ "MILK-1L": 1 }, { requestId: number }));

  await till.fill("Cash Received", "2000");
  till.press("F12");
  await till.waitForText("This sale's number already belongs to another sale of the shop");
  till.press("F12");
  await till.waitForText("Sale Receipt");
  await waitFor("both sales in the cloud", () => Object.keys(salesOf(cloud.state)).length === 2);
  const [milk, rice] = Object.values(salesOf(cloud.state));
  expect(milk.idempotencyKey).toBe(number);
  expect(rice.items.map(({ productId }) => productId)).toEqual([cloud.product("RICE-5KG").id]);
});
