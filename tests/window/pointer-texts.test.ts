// What the pointer rests on at the top of the window and in the sales history: the page says it once,
// and no native tooltip lies over the page's own popover, menu or the screen that a click opens.
import { expect, test } from "vitest";
import { waitFor } from "../support";
import { openShop, type Till } from "../support/window";

/** Runs in the page: the native tooltip that the element under the pointer would show, if any. */
const TOOLTIP_AT = `
  const [x, y] = arguments;
  return document.elementFromPoint(x, y)?.closest("[title]")?.getAttribute("title") ?? null;`;

async function restOn(till: Till, selector: string, { click = false } = {}) {
  await till.pointAt(selector, { click });
  const [x, y] = await till.run(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];`,
    selector,
  );
  return { x, y };
}

test("the sync pill, the open store menu and a reprint from the history show no native tooltip over the page", async () => {
  const { till, cashier } = await openShop({}, { screen: { width: 1024, height: 768 } });
  await cashier.scan({ "SUGAR-1KG": 1 });
  await cashier.payCash(500);
  const soldAt = await till.run("return document.querySelector('.shortcut-bar time').dateTime.slice(0, 19)");
  till.press("n");
  await till.waitForText("Current Sale");

  const pill = await restOn(till, ".sync-pill");
  await waitFor("the pill's popover", () =>
    till.run("return !!document.querySelector('.sync-status .popover')?.offsetParent"),
  );
  expect(await till.run(TOOLTIP_AT, pill.x, pill.y), "over the sync pill").toBeNull();

  const store = await restOn(till, ".store-menu .top-button", { click: true });
  await waitFor("the store menu", () => till.run("return !!document.querySelector('[role=menu]')"));
  expect(await till.run(TOOLTIP_AT, store.x, store.y), "over the open store menu").toBeNull();
  till.press("Escape");

  till.press("alt+3");
  await till.waitForText("Showing 1-1 of 1 transactions");
  const reprintTooltip = `return [...document.querySelectorAll("tbody button")]
    .find((button) => button.textContent.includes("Reprint"))?.closest("[title]")?.title ?? null`;
  expect(await till.run(reprintTooltip), "over the history's Reprint").toBeNull();
  await till.click("Reprint");
  await till.waitForText("Receipt / Print Preview");
  // The footer names the sale's own time, not the clock's.
  const footer = await till.run("return document.querySelector('.shortcut-bar time').textContent");
  expect(footer).toMatch(/^Sold /);
  expect(await till.run("return document.querySelector('.shortcut-bar time').dateTime.slice(0, 19)")).toBe(
    soldAt,
  );
  await till.screenshot("/tmp/receipt-reprint.png");
});
