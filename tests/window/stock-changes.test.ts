import { expect, test } from "vitest";
import { waitFor } from "../support";
import { openBackOffice } from "../support/back-office";

test("a receiving, a return and an adjustment each change stock once, through a lost reply and a restart", async () => {
  const { cloud, till, office } = await openBackOffice();
  const loseReply = (path: RegExp) =>
    cloud.fault(path, { loseReply: true, when: ({ method }) => method === "POST" });

  await office.tab("Purchases");
  await office.pick("Search receiving products", "JUICE-200", "Mango Juice");
  loseReply(/receivings$/);
  await till.click("Post Purchase");
  await till.waitForText("Receiving confirmation is pending.");
  await office.restart();
  await office.tab("Purchases");
  await till.click("Try Again");
  await till.waitForText("RCV-00001 saved.");
  expect(office.stockOf("JUICE-200")).toBe(504);

  await till.click("Vendor Returns");
  await till.fill("Search product", "JUICE-200");
  await till.click("Add Product");
  loseReply(/returns$/);
  await till.click("Return Stock");
  await till.waitForText("Vendor return awaiting confirmation");
  await office.restart();
  await office.tab("Purchases");
  await till.click("Vendor Returns");
  await till.click("Retry original return");
  await till.waitForText("Add products to start a vendor return.");
  expect(office.stockOf("JUICE-200")).toBe(503);

  await office.findInInventory("JUICE-200");
  await till.click("Adjust Stock");
  await till.fill("Quantity", "2");
  loseReply(/adjust$/);
  await till.click("Add 48 Piece");
  await till.waitForText("Retry sends the same adjustment once.");
  await office.restart();
  await office.findInInventory("JUICE-200");
  await till.click("Adjust Stock");
  await till.click("Retry same adjustment");
  await till.waitForText(/551\s+Piece\s+5\s+● In Stock/);
  await waitFor(
    "the records to be forgotten",
    () => till.home.value("SELECT count(*) FROM pharmacy_management_pending") === 0,
  );
  expect(office.stockOf("JUICE-200")).toBe(551);
});

test("a refusal or a lost connection keeps what was typed, and a late retry posts nothing", async () => {
  const { cloud, till, office } = await openBackOffice();
  const refuseNext = (path: RegExp) =>
    cloud.fault(path, {
      status: 400,
      body: { message: "The vendor is on hold." },
      when: ({ method }) => method === "POST",
    });
  const setOnline = (online: boolean) =>
    till.run(
      "Object.defineProperty(navigator, 'onLine', { value: arguments[0], configurable: true }); dispatchEvent(new Event('offline'))",
      online,
    );

  await office.tab("Purchases");
  await office.pick("Search receiving products", "SUGAR-1KG", "White Sugar");
  refuseNext(/receivings$/);
  await till.click("Post Purchase");
  await till.waitForText("The vendor is on hold.");
  await till.fill("Qty of", "7");
  await setOnline(false);
  await till.waitForText("Unsaved values are preserved.");
  await setOnline(true);

  // The post is finished behind the back of a screen that still offers to try it again.
  cloud.fault("/merchant/purchases/receivings", { loseReply: true });
  await till.click("Post Purchase");
  await till.waitForText("Receiving confirmation is pending.");
  const operate = (operation: string, payload = {}) =>
    till.invoke("pos_pharmacy_operation", { operation, payload });
  const { payload } = (await operate("pending_receive")).value;
  for (const operation of ["receive", "ack_receive"]) await operate(operation, payload);
  await till.click("Try Again");
  await waitFor("the notice to go", async () => !(await till.text()).includes("confirmation is pending"));
  expect(office.stockOf("SUGAR-1KG")).toBe(507);

  await till.click("Vendor Returns");
  await till.fill("Search product", "SUGAR-1KG");
  await till.click("Add Product");
  refuseNext(/returns$/);
  await till.click("Return Stock");
  await till.waitForText("The vendor is on hold.");
  await till.click("Return Stock");
  await till.waitForText("RET-00001 saved.");
  expect(office.stockOf("SUGAR-1KG")).toBe(506);
});
