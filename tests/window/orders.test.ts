import { expect, test } from "vitest";
import { ordersOf } from "../../tools/cloud/features/orders";
import { openShop } from "../support/window";

const PATIENT = { timeout: 30_000 };

test("one order is completed, one adjusted and one transferred, and the cloud agrees", async () => {
  const { cloud, till } = await openShop();
  const inCloud = (number: string) => ordersOf(cloud.state).find(({ orderNumber }) => orderNumber === number);
  till.press("alt+2");

  await till.click("#WEB-1001");
  for (const step of ["Accept / Check Availability", "Start Preparing", "Mark Ready", "Handover"])
    await till.click(step);
  await expect.poll(() => inCloud("WEB-1001")?.status, PATIENT).toBe("COMPLETED");

  await till.click("#WEB-1002");
  await till.waitForText("Accept / Check Availability");
  await till.click("Mark unavailable");
  await till.waitForText("Order item availability updated.");
  expect(inCloud("WEB-1002")?.items[0].fulfilledQuantity).toBe(0);

  // Accepting in part sends nothing, so it stays pending until a refresh brings the cloud's status back.
  await till.click("Partial Items");
  await till.click("Notify Customer");
  await till.click("Accept Partial Order");
  await till.click("#WEB-1002");
  await till.waitForText("Pending upload");
  till.press("F5");
  await till.waitForText("Accept / Check Availability");

  await till.click("#WEB-1003");
  await till.click("Transfer to branch");
  await expect
    .poll(() => till.run("return document.querySelector('.branch-transfer select').options.length"), PATIENT)
    .toBeGreaterThan(1); // the branches have come; the reasons' list is there from the start
  await till.choose(
    "Receiving branch",
    await till.run("return document.querySelector('.branch-transfer select').options[1].text"),
  );
  await till.click("Confirm transfer");
  await expect.poll(() => till.text(), PATIENT).not.toContain("WEB-1003");
  expect(inCloud("WEB-1003")?.storeId).not.toBe(cloud.state.store.id);
});
