// Scans that a stall cuts, and keys stamped in the same millisecond, at the real window with X key
// events at exact moments: no piece of a scan fires a letter's shortcut, lands in an amount, or adds to
// what a person typed.
import { expect, test } from "vitest";
import { ordersOf } from "../../tools/cloud/features/orders";
import { openBackOffice } from "../support/back-office";
import { type Stroke, strokesAt } from "../support/typist";
import { waitFor } from "../support/wait";
import { openShop, type Till } from "../support/window";

const FOCUSED_VALUE = "return document.activeElement.value";
const NO_PRODUCT = "2999999999996";

/** Notes the moment of the page's last key, to wait until the keys have settled. */
const LISTEN_TO_KEYS = `
  window.lastKeyUp = performance.now();
  addEventListener("keyup", () => { window.lastKeyUp = performance.now(); }, true);`;

/** Waits until no key has come for longer than the guard waits to see that keys are no scan's pieces. */
async function keysSettled(till: Till) {
  await waitFor("the keys to settle", () => till.run("return performance.now() - window.lastKeyUp > 800"));
}

/** A scanner's keys: `gap` ms apart from `from`, each let go at once; several may share a millisecond. */
const scanned = (text: string, from = 0, gap = 4): Stroke[] =>
  [...text].map((char, index) => ({ char, downAt: from + index * gap, upAt: from + index * gap }));

/** A scanner's code and Enter, 4 ms a key, with a stall of `stall` ms after its first `cut` keys. */
const stalled = (code: string, cut: number, stall: number): Stroke[] => [
  ...scanned(code.slice(0, cut)),
  ...scanned(`${code.slice(cut)}\n`, 4 * cut + stall),
];

/** A person's keys, 150 ms apart, each held 80 ms. */
const byHand = (text: string) =>
  strokesAt(
    text,
    [...text].map((_, index) => 150 * index),
  );

async function strikeAndSettle(till: Till, strokes: Stroke[]) {
  await till.run(LISTEN_TO_KEYS);
  await till.strike(strokes);
  await keysSettled(till);
}

/** Where a stall cuts the scan, and how long it lasts. */
const CUTS: [cut: number, stall: number][] = [
  [1, 230],
  [2, 250],
  [3, 300],
  [6, 200],
  [10, 240],
  [12, 280],
];

/**
 * Scans a code that no product has into the focused field with each cut of `CUTS`, and checks after
 * each that `unchanged` reads what it read before; `between` puts the focus back.
 */
async function scanCutInto(
  till: Till,
  place: string,
  unchanged: () => Promise<unknown>,
  between: () => Promise<unknown> = async () => {},
) {
  const before = await unchanged();
  for (const [cut, stall] of CUTS) {
    await strikeAndSettle(till, stalled(NO_PRODUCT, cut, stall));
    await between();
    expect.soft(await unchanged(), `${cut} keys, then ${stall} ms, into ${place}`).toEqual(before);
  }
}

/** Runs in the page: whether the topmost dialog names a code that no product has. */
const LOOKUP_OPEN = `
  const dialogs = document.querySelectorAll('[role="dialog"], [role="alertdialog"]');
  return dialogs[dialogs.length - 1]?.innerText.includes("No product has the code") ?? false;`;

/** Closes the dialog in which a scan on the sale screen named a code that no product has, if one opened. */
async function closeLookup(till: Till) {
  if (!(await till.run(LOOKUP_OPEN))) return;
  till.press("Escape");
  await till.explained(waitFor("the lookup to close", async () => !(await till.run(LOOKUP_OPEN))));
}

/** Presses Escape until no dialog is left, those of scans that waited included. */
const closeDialogs = (till: Till) =>
  waitFor("no dialog", async () => {
    if (await till.run("return !document.querySelector('.modal-backdrop')")) return true;
    till.press("Escape");
    await till.run("return new Promise((done) => setTimeout(done, 300))");
    return false;
  });

test("a scan that a stall of 200-300 ms cuts changes no counted or opening cash", async () => {
  const { till, cashier } = await openShop();
  const sessions = () => till.home.query("SELECT id, status, closing_cash FROM register_sessions");
  till.press("alt+5");
  await cashier.waitForFocus("Counted cash amount");
  await scanCutInto(till, "the counted cash", async () => [await till.run(FOCUSED_VALUE), sessions()]);
  till.press("Return");
  await cashier.waitForFocus("Opening cash");
  await scanCutInto(till, "the opening cash", async () => [await till.run(FOCUSED_VALUE), sessions()]);
  till.typeByHand("5000\n");
  await till.waitForText("Current Sale");
});

test("a scan that a stall of 200-300 ms cuts changes no discount, cart line or cash received", async () => {
  const { till, cashier } = await openShop();
  await cashier.scan({ "SUGAR-1KG": 1 });
  await till.click("Add");
  await cashier.waitForFocus("Discount amount");
  await till.run("document.activeElement.select()");
  await strikeAndSettle(till, byHand("5"));
  await scanCutInto(till, "the discount", () => till.run(FOCUSED_VALUE));
  await till.click("Cancel");
  await cashier.waitForNoDialog();

  const cartLine = () => till.run("document.querySelector('.sale-table-row input').focus()");
  await cartLine();
  await scanCutInto(
    till,
    "a cart line",
    () => cashier.cart(),
    async () => {
      await closeLookup(till);
      await cartLine();
    },
  );

  await cashier.waitUntilCartSaved();
  till.press("F12");
  await cashier.waitForFocus("Cash Received");
  await till.run("document.activeElement.select()");
  await strikeAndSettle(till, byHand("700"));
  await scanCutInto(
    till,
    "the cash received",
    async () => [await till.run(FOCUSED_VALUE), await cashier.cart()],
    async () => {
      await closeLookup(till);
      await cashier.waitForFocus("Cash Received");
    },
  );
  expect(await till.text()).not.toContain("Sale Receipt");
});

test("a scan that a stall cuts sends no stock adjustment, and a scan replaces a barcode or a search that was typed", async () => {
  const { till, office, cloud } = await openBackOffice();
  await office.findInInventory("JUICE-200");
  await till.click("Adjust Stock");
  await till.fill("Quantity", "2");
  await till.run("document.activeElement.select()");
  await scanCutInto(till, "the stock adjustment", async () => [
    await till.run(FOCUSED_VALUE),
    office.stockOf("JUICE-200"),
  ]);
  till.press("Escape");

  const salt = cloud.product("SALT-800G").barcode as string;
  await till.click("Search", "input");
  await till.run("document.activeElement.select()");
  till.press("BackSpace");
  await strikeAndSettle(till, byHand("sal"));
  for (const strokes of [scanned(`${salt}\n`), stalled(salt, 6, 60)]) {
    await strikeAndSettle(till, strokes);
    expect.soft(await till.run(FOCUSED_VALUE), "Inventory's search").toBe(salt);
    await till.run("document.activeElement.select()");
    await strikeAndSettle(till, byHand("sal"));
  }

  await office.tab("Products");
  await till.click("Add Product");
  await till.click("Barcode (optional)", "input");
  for (const strokes of [scanned(NO_PRODUCT), stalled(NO_PRODUCT, 5, 100)]) {
    await till.run("document.activeElement.select()");
    await strikeAndSettle(till, byHand("8960001"));
    await till.run("document.activeElement.setSelectionRange(7, 7)");
    await strikeAndSettle(till, strokes);
    expect.soft(await till.run(FOCUSED_VALUE), "Add Product's barcode").toBe(NO_PRODUCT);
  }
});

/** A scanner's code, and a letter that a stall of `stall` ms cut from it: [before it, after it]. */
const beside = (before: string, letter: string, after: string, stall: number, gap = 4): Stroke[] => {
  const first = scanned(before, 0, gap);
  const letterAt = before ? 4 * before.length + stall : 0;
  const rest = scanned(after, letterAt + (after && !before ? stall : gap), gap);
  return [...first, ...scanned(letter, letterAt), ...rest];
};

/** Codes with no suffix, whose letter is a shortcut, and the stall that cut the letter off. */
const LETTERS: [what: string, strokes: Stroke[]][] = [
  ["4410, 40 ms, n", beside("4410", "n", "", 40)],
  ["4410, 150 ms, n", beside("4410", "n", "", 150)],
  ["4410, 300 ms, n", beside("4410", "n", "", 300)],
  ["2000000000, 200 ms, p", beside("2000000000", "p", "", 200)],
  ["n, 100 ms, p-4410", beside("", "n", "p-4410", 100)],
  ["p, 250 ms, 4410", beside("", "p", "4410", 250)],
  ["441n at 1 ms a key", scanned("441n", 0, 1)],
  ["ab1p in one millisecond", scanned("ab1p", 0, 0)],
  ["4410n, two keys a millisecond", scanned("4410n", 0, 0.5)],
  ["n2000000000 at 1 ms a key", scanned("n2000000000", 0, 1)],
  ["2000000000p in one millisecond", scanned("2000000000p", 0, 0)],
];

test("a scan's letter that a stall cut off, or stamped in the millisecond of its neighbours, neither prints a receipt, starts a sale nor notifies a customer", async () => {
  const { cloud, till, cashier } = await openShop();
  const order = ordersOf(cloud.state)[0];
  Object.assign(order.items[0], { fulfilledQuantity: 0, itemStatus: "UNAVAILABLE" });
  await cashier.scan({ "SUGAR-1KG": 1 });
  await cashier.payCash(500);
  for (const [what, strokes] of LETTERS) {
    await strikeAndSettle(till, strokes);
    const text = await till.text();
    expect.soft(text, what).toContain("Receipt / Print Preview");
    expect.soft(text, what).not.toContain("Opening system print dialog.");
  }
  // The cashier's own N still starts the next sale; what was scanned meanwhile waits for it.
  await strikeAndSettle(till, byHand("n"));
  await till.waitForText("Current Sale");

  await closeDialogs(till);
  till.press("alt+2");
  await till.click(`#${order.orderNumber}`);
  await till.click("Accept / Check Availability");
  await till.waitForText("Partial Items Review");
  await till.run("document.activeElement.blur()");
  const notifyRows = LETTERS.filter(([, strokes]) => strokes.some(({ char }) => char === "n"));
  for (const [what, strokes] of notifyRows) {
    await strikeAndSettle(till, strokes);
    expect.soft(await till.text(), what).toContain("Partial Items Review");
    expect.soft(order.status, what).not.toBe("CUSTOMER_APPROVED_PARTIAL");
  }
  await strikeAndSettle(till, byHand("n"));
  await till.explained(
    waitFor("the customer notified", async () => !(await till.text()).includes("Partial Items Review")),
  );
});

const popupText = (till: Till) =>
  till.run(
    "return document.querySelector('[aria-label=\"Close quantity popup\"]')?.closest('[role=dialog]').innerText ?? ''",
  );

test("a scan with a point or a comma behind the quantity popup adds the popup's product and looks its code up", async () => {
  const { cloud, till, cashier } = await openShop();
  const milk = cloud.product("MILK-1L");
  for (const [index, code] of ["4.500012345", "4,500012345", "12.5"].entries()) {
    await till.scan([milk.barcode as string]);
    await till.explained(waitFor("the popup", async () => (await popupText(till)).includes(milk.name)));
    await strikeAndSettle(till, scanned(`${code}\n`));
    await till.waitForText(`No product has the code ${code}`);
    expect.soft(await till.text(), code).not.toContain("Enter a whole quantity");
    await expect.poll(() => cashier.cart(), { timeout: 10_000 }).toEqual({ [milk.name]: index + 1 });
    await closeDialogs(till);
  }
});
