import { expect, test } from "vitest";
import { refundsOf } from "../../tools/cloud/features/refunds";
import { waitFor } from "../support";
import { openShop } from "../support/window";

test("a discounted sale is found, refunded at what was paid, and reprinted without losing the cart", async () => {
  const { cloud, till, cashier } = await openShop();
  await cashier.scan({ "SUGAR-1KG": 2, "SALT-800G": 1 });
  await till.click("Add");
  await till.click("10%");
  await till.click("Apply Discount");
  await cashier.payCash(500);
  till.press("n");
  await till.waitForText("No items in this sale");
  await cashier.scan({ "MILK-1L": 1 });

  till.press("alt+3");
  await till.choose("Payment", "Card");
  await till.waitForText("No sales found");
  await till.choose("Payment", "Cash");
  await till.waitForText("Showing 1-1 of 1 transactions");
  till.press("Return");
  await till.click("Refund / Return");
  await till.click("Return White Sugar");
  await till.click("Complete Return");
  await till.waitForText("sold 2 • returned 1");
  expect([await cashier.figure("Returned"), await cashier.figure("Net total")]).toEqual([
    "- Rs 144",
    "Rs 198",
  ]);

  await till.click("Reprint Receipt");
  await till.click("New Sale");
  await till.waitForText("Current Sale");
  expect(await cashier.cart()).toEqual({ "Full Cream Milk 1 L": 1 });
  await cashier.syncUntil("Online - Synced");
  expect(Object.keys(refundsOf(cloud.state))).toHaveLength(1);

  // Closing takes the cart that is left off the counter through the activity log.
  till.press("alt+5");
  await cashier.waitForFocus("Counted cash amount");
  expect(await cashier.figure("Expected cash")).toBe("Rs 5,198");
  till.press("Return");
  await till.waitForText("Start a counter session");
  expect(till.home.value("SELECT count(*) FROM desktop_activity_events WHERE payload->>'kind'='CLEAR'")).toBe(
    1,
  );
});

test("a sale returned to stock reaches the cloud's stock soon after, as the sale did", async () => {
  const { cloud, till, cashier } = await openShop();
  const rice = cloud.product("RICE-5KG");
  const stock = () => cloud.state.stock[rice.id].quantity;
  const before = stock();
  await cashier.scan({ "RICE-5KG": 1 });
  await cashier.payCash(2000);
  await waitFor("the sale in the cloud's stock", () => stock() === before - 1, 15_000);
  till.press("alt+3");
  await till.waitForText("Showing 1-1 of 1 transactions");
  till.press("Return");
  await till.click("Refund / Return");
  await till.click(`Return ${rice.name}`);
  await till.click("Complete Return");
  await till.waitForText("returned 1");
  await waitFor("the return in the cloud's stock", () => stock() === before, 15_000);
});
