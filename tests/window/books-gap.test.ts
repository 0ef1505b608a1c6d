// The shop's only counter whose database lost its last sales in a power cut names them on the sync status, and
// keeps saying so until an owner marks them dealt with.
import { existsSync, rmSync } from "node:fs";
import { expect, test } from "vitest";
import { waitFor } from "../support";
import { waitForMesh } from "../support/peers";
import { openShop } from "../support/window";

test("a lone till whose database lost its -wal shows the missing receipts until an owner deals with them", async () => {
  const { cloud, till, cashier } = await openShop();
  // Closed for the night, the database holds all; the -wal holds the next day's sales, which the shop's log
  // confirms once it holds the day's stock.
  await till.invoke("pos_exit").catch(() => undefined); // the driver loses the window as it closes
  await till.kill();
  await till.start();
  await cashier.signIn();
  await waitForMesh([till]);
  cloud.fault("/merchant/pos/counter-sales", { status: 503, times: Infinity });
  cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
  for (const sku of ["MILK-1L", "SAFFRON-1G"]) {
    await cashier.scan({ [sku]: 1 });
    await cashier.payCash(5000);
    await cashier.closeDialog();
  }
  const receipts = till.home.query("SELECT sale_number FROM sales").map(({ sale_number }) => sale_number);

  await till.kill();
  const wal = `${till.home.databaseFile}-wal`;
  expect(existsSync(wal)).toBe(true);
  rmSync(wal);
  await till.start();
  await cashier.signIn();
  await till.waitForText("Counter needs attention");
  const summary = String(await till.run("return document.querySelector('.sync-status .popover').innerText"));
  expect(summary).toMatch(/^This counter's database lost 2 sales that the shop's log confirmed here/);
  for (const receipt of receipts) expect(summary).toContain(receipt);

  // An owner's pointer rests on the pill, and goes down to the notice's button.
  await till.pointAt(".sync-pill");
  const button = ".sync-status .popover button";
  await waitFor("the notice's button", () =>
    till.run(`return !!document.querySelector(arguments[0])?.offsetParent`, button),
  );
  await till.screenshot("/tmp/books-gap.png");
  await till.pointAt(button, { click: true });
  await till.waitForText("Only the store owner can mark the missing sales dealt with.");
  await till.restart();
  await cashier.signIn();
  await till.waitForText("Counter needs attention");
});
