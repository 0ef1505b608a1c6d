// The shop's only counter, put back from its backup, says on the sync status since when its books may lack sales,
// and keeps saying so until an owner marks them dealt with. (A database that lost its -wal takes its sales back
// from the shop's log, and says nothing.)
import { test } from "vitest";
import { waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { waitForMesh } from "../support/peers";
import { openShop } from "../support/window";

test("a lone till put back from its backup shows that its books may lack sales until an owner deals with them", async () => {
  const { cloud, till, cashier } = await openShop();
  await till.invoke("pos_exit").catch(() => undefined); // the driver loses the window as it closes
  await till.kill();
  const copy = backUp(till);
  await till.start();
  await cashier.signIn();
  await waitForMesh([till]);
  cloud.fault("/merchant/pos/counter-sales", { status: 503, times: Infinity });
  cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
  await cashier.scan({ "SAFFRON-1G": 1 });
  await cashier.payCash(5000);
  await cashier.closeDialog();

  await till.kill();
  putBack(till, copy);
  await till.start();
  await cashier.signIn();
  await till.waitForText("Counter needs attention");
  // It says at once that its files went back, and then, once it knows it is alone, what its books may lack.
  const summary = "return document.querySelector('.sync-status .popover').innerText";
  await waitFor("the books notice", async () =>
    /^This counter was put back from a backup while it was the shop's only counter/.test(
      String(await till.run(summary)),
    ),
  );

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
