// What the pointer rests on at the top of the window and in the sales history: each title is there, and
// no native tooltip lies over the page's own popover, its menu, or the screen that a quick click opens.
import { setTimeout as delay } from "node:timers/promises";
import { expect, test } from "vitest";
import { waitFor } from "../support";
import { openShop, type Till } from "../support/window";

/** Longer than the toolkit waits before it shows a tooltip under a still pointer. */
const TOOLTIP_SHOWS_WITHIN_MS = 1500;

const REPRINT = `[...document.querySelectorAll("tbody button")].find((button) => button.textContent.includes("Reprint"))`;

async function middleOf(till: Till, finder: string) {
  return (await till.run(
    `const box = (${finder}).getBoundingClientRect();
     return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];`,
  )) as [number, number];
}

async function pointAway(till: Till) {
  till.display.xdotool("mousemove", "--sync", "500", "500");
  await delay(TOOLTIP_SHOWS_WITHIN_MS); // lets a tooltip shown before go, and the toolkit forget it
  expect(till.display.nativeTooltips()).toEqual([]);
}

async function restOn(till: Till, finder: string, { click = false } = {}) {
  await pointAway(till);
  const [x, y] = await middleOf(till, finder);
  till.display.xdotool("mousemove", "--sync", String(x), String(y), ...(click ? ["click", "1"] : []));
}

const tooltipShows = (till: Till) =>
  waitFor("a native tooltip", () => till.display.nativeTooltips().length > 0, 5000);

async function noTooltipFor(till: Till) {
  await delay(TOOLTIP_SHOWS_WITHIN_MS);
  return till.display.nativeTooltips();
}

test("the sync pill, the store menu and the history's Reprint keep their titles, and none lies over what it opens", async () => {
  const { till, cashier } = await openShop({}, { screen: { width: 1024, height: 768 } });
  await cashier.scan({ "SUGAR-1KG": 1 });
  await cashier.payCash(500);
  const soldAt = await till.run("return document.querySelector('.shortcut-bar time').dateTime.slice(0, 19)");
  till.press("n");
  await till.waitForText("Current Sale");

  await pointAway(till);
  const pill = await till.run(
    `return [document.querySelector(".sync-pill").title, document.querySelector(".sync-status .popover").textContent]`,
  );
  expect(pill[0], "the pill's title is its summary").toBe(pill[1]);
  expect(pill[0]).not.toBe("");

  await restOn(till, 'document.querySelector(".sync-pill")');
  await waitFor("the pill's popover", () =>
    till.run("return !!document.querySelector('.sync-status .popover')?.offsetParent"),
  );
  expect(await noTooltipFor(till), "over the pill's popover").toEqual([]);

  await restOn(till, 'document.querySelector(".store-menu .top-button")');
  await tooltipShows(till); // the store's whole name, which the bar may cut short
  await restOn(till, 'document.querySelector(".store-menu .top-button")', { click: true });
  await waitFor("the store menu", () => till.run("return !!document.querySelector('[role=menu]')"));
  expect(await noTooltipFor(till), "over the open store menu").toEqual([]);
  till.press("Escape");

  till.press("alt+3");
  await till.waitForText("Showing 1-1 of 1 transactions");
  expect(await till.run(`return ${REPRINT}.title`)).toBe("Reprint receipt");
  await restOn(till, REPRINT);
  await tooltipShows(till);
  await restOn(till, REPRINT, { click: true });
  await till.waitForText("Receipt / Print Preview");
  expect(await noTooltipFor(till), "over the receipt that Reprint opened").toEqual([]);

  // The footer names the sale's own time, not the clock's.
  const footer = await till.run("return document.querySelector('.shortcut-bar time').textContent");
  expect(footer).toMatch(/^Sold /);
  expect(await till.run("return document.querySelector('.shortcut-bar time').dateTime.slice(0, 19)")).toBe(
    soldAt,
  );
  await till.screenshot("/tmp/receipt-reprint.png");
});
