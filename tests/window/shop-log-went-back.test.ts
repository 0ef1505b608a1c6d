// A shop of two whose both copies of the shop's log went back: no counter can lead, and the till whose copy
// reaches furthest offers the owner's one step on its sync pill.
import { expect, test } from "vitest";
import { waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { openShopWithRival } from "../support/window";

const STEP = "Go on without the lost sales";

test("the till offers the owner to let a shop that no counter can lead go on without the lost sales", async () => {
  const { cloud, rival: other, till, cashier } = await openShopWithRival();

  // The other counter's copy lacks a sale that the till's holds, and both lack the last one.
  await other.counter.stop();
  const otherCopy = backUp(other.counter);
  await other.counter.start();
  await other.sell({ "MILK-1L": 1 });
  await till.kill();
  const tillCopy = backUp(till);
  await till.start();
  await cashier.signIn();
  await other.sell({ "SAFFRON-1G": 1 });
  await other.counter.kill();
  await till.kill();
  putBack(other.counter, otherCopy);
  putBack(till, tillCopy);
  await other.counter.start();
  await till.start();
  await cashier.signIn();

  // An owner's pointer rests on the pill, and goes down to the notice's button.
  const popover = ".sync-status .popover";
  const summary = () => till.run("return document.querySelector(arguments[0])?.innerText ?? ''", popover);
  await waitFor("the notice of a shop that no counter can lead", async () =>
    String(await summary()).startsWith("Every counter of the shop is on"),
  );
  const press = async () => {
    await till.pointAt(".sync-pill");
    const button = `${popover} button`;
    await waitFor("the notice's button", () =>
      till.run("return !!document.querySelector(arguments[0])?.offsetParent", button),
    );
    expect(await till.run("return document.querySelector(arguments[0]).innerText", button)).toBe(STEP);
    await till.screenshot("/tmp/shop-log-went-back.png");
    await till.pointAt(button, { click: true });
  };
  await press();
  await till.waitForText("Only the store owner can let the shop go on without the lost sales.");

  till.press("alt+s");
  await cashier.signIn(cloud.users.owner);
  await press();
  await waitFor("a leader", async () => (await till.invoke("pos_outbox_status")).value?.meshNotice === "");
  expect(till.home.value("SELECT action FROM sync_conflict_audit")).toBe("SHOP_LOG_GONE_ON");
  await waitFor("the books' notice", async () =>
    String(await summary()).startsWith("The owner let the shop's counters go on"),
  );
  await other.sell({ "MILK-1L": 1 });
  expect(other.counter.value("SELECT count(*) FROM mesh_offline_sales")).toBe(0);
}, 300_000);
