// The README's walk-through, as a newcomer follows it in each sample shop.
import { expect, test } from "vitest";
import type { ShopKind } from "../../tools/cloud/samples/shops";
import { startCloud } from "../support";
import { BackOffice } from "../support/back-office";
import { Cashier } from "../support/cashier";
import { openTill } from "../support/window";

const WALKS: [ShopKind, { query: string; sold: string; received: string }][] = [
  ["retail", { query: "rice", sold: "Basmati Rice 5 kg", received: "SUGAR-1KG" }],
  ["clothing", { query: "shawl", sold: "Wool Shawl", received: "SOCKS-3" }],
  ["pharmacy", { query: "paracetamol", sold: "Paracetamol 500 mg", received: "PARA-500" }],
  ["dairy", { query: "yogurt", sold: "Plain Yogurt 1 kg", received: "PANEER-250G" }],
];

/** Runs in the page: notes whether the sale screen ever says that the cash received is missing. */
const WATCH_CASH_REFUSALS = `
  window.refusedCash = false;
  new MutationObserver(() => { window.refusedCash ||= /received cash/i.test(document.body.innerText); })
    .observe(document.body, { childList: true, subtree: true, characterData: true });`;

test.for(WALKS)("the walk-through works in the %s sample", async ([shop, walk]) => {
  const cloud = await startCloud({ shop });
  const till = await openTill(cloud, { screen: { width: 1024, height: 768 } });
  const cashier = new Cashier(till, cloud);
  await cashier.signIn(cloud.users.owner);
  await cashier.waitForFocus("Opening cash");
  till.typeByHand("5000\n");
  await till.waitForText("Current Sale");
  await cashier.waitUntilSynced();

  // Sell.
  await till.run(WATCH_CASH_REFUSALS);
  till.press("F2");
  if (shop === "dairy") {
    await cashier.waitForFocus("Search counter products");
    // Typed as a fast typist does, Enter comes before the search: it waits for it, then says why it did nothing.
    till.typeAt("milk\n", 60);
    await till.waitForText("4 products match. Tap one, or type more of its name.");
    till.typeByHand(`${walk.query}\n`);
  } else {
    await cashier.waitForFocus("barcode");
    till.typeByHand(walk.query);
    await till.waitForText(`Selected: ${walk.sold}`);
    till.press("Return");
    await till.waitForText("Line total");
    till.press("Return");
    await cashier.waitForFocus("barcode");
    await cashier.closeDialog();
  }
  await expect.poll(() => cashier.cart(), { timeout: 30_000 }).toEqual({ [walk.sold]: 1 });
  await cashier.waitUntilCartSaved();
  await till.click("Cash Received", "input");
  await cashier.waitForFocus("Cash Received");
  till.typeByHand("5000");
  till.press("F12");
  await till.waitForText("Sale Receipt");
  expect(await till.run("return window.refusedCash"), "a payment error on the way").toBe(false);

  // Refund. A pharmacy's return of loose units waits for the cloud to confirm the sale.
  if (shop === "pharmacy") await cashier.syncUntil("Online - Synced");
  till.press("alt+3");
  await till.waitForText("Showing 1-1 of 1 transactions");
  till.press("Return");
  await till.click("Refund / Return");
  await till.click(`Return ${walk.sold}`);
  await till.click("Complete Return");
  await till.waitForText("returned 1");

  // Receive stock.
  const office = new BackOffice(till, cloud);
  till.press("alt+4");
  await till.waitForText("Purchases");
  await office.tab("Purchases");
  const received = cloud.product(walk.received);
  await office.pick("Search receiving products", received.name.split(" ")[0], received.name);
  // A pharmacy receives a medicine by its batch, which expires.
  if (shop === "pharmacy") await till.fill(`Expiry of ${received.name}`, "12312030");
  await till.click("Post Purchase");
  await till.waitForText("Inventory stock updated.");
});
