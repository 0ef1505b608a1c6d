// Scans and a keypad's quick keys at the edges of the sale screen, in the real window: none is lost,
// none adds what the cashier did not confirm, and a 000 key types its zeros.
import { setTimeout as delay } from "node:timers/promises";
import { expect, test } from "vitest";
import { startCloud } from "../support";
import { busyBeside } from "../support/busy";
import { Cashier } from "../support/cashier";
import { type Stroke, strokesAt } from "../support/typist";
import { waitFor } from "../support/wait";
import { openShop, openTill, type Till } from "../support/window";

const PATIENT = { timeout: 30_000 };
const FOCUSED_VALUE = "return document.activeElement.value";

/** Keys in the page since the listener was put in. */
const LISTEN_TO_KEYS = `
  window.lastKeyUp = performance.now();
  addEventListener("keyup", () => { window.lastKeyUp = performance.now(); }, true);`;

const keysSettled = (till: Till) =>
  waitFor("the keys to settle", () => till.run("return performance.now() - window.lastKeyUp > 500"));

/** Runs in the page: notes whether the receipt screen ever says that a scan was not added. */
const WATCH_RECEIPT_REFUSALS = `
  window.refused = false;
  const refusedHere = () => !!document.querySelector(".scan-refused-here") && document.body.innerText.includes("Sale Receipt");
  new MutationObserver(() => { window.refused ||= refusedHere(); })
    .observe(document.body, { childList: true, subtree: true });`;

const press = (char: string, downAt: number, held: number): Stroke => ({ char, downAt, upAt: downAt + held });

/** A person's digit, and a keypad's 00 or 000 key pressed after it, which sends its zeros itself. */
const KEYPAD: [string, Stroke[], string][] = [
  [
    "5, then a 000 key sending its zeros 2-8 ms apart",
    [press("5", 0, 80), ...[200, 202, 210].map((at) => press("0", at, 1))],
    "5000",
  ],
  [
    "2 still held as a 000 key sends its zeros 10-29 ms apart",
    [press("2", 0, 90), ...[15, 40, 69].map((at) => press("0", at, 2))],
    "2000",
  ],
  [
    "25, then a 00 key",
    [press("2", 0, 80), press("5", 150, 80), press("0", 400, 1), press("0", 404, 1)],
    "2500",
  ],
];

async function typeOnKeypad(till: Till, field: string, shows: (typed: string) => string) {
  for (const [what, strokes, typed] of KEYPAD) {
    await till.run("document.activeElement.select()");
    till.press("BackSpace");
    await till.run(LISTEN_TO_KEYS);
    await till.strike(strokes);
    await keysSettled(till);
    expect.soft(await till.run(FOCUSED_VALUE), `${what} into ${field}`).toBe(shows(typed));
    expect.soft(await till.text(), `${what} into ${field}`).not.toContain("No product has the code");
  }
}

const grouped = (typed: string) => Number(typed).toLocaleString("en-PK");

test("a 000 or 00 key types its zeros into the counted cash, the opening cash and Cash Received", async () => {
  const { till, cashier } = await openShop();
  till.press("alt+5");
  await cashier.waitForFocus("Counted cash amount");
  await typeOnKeypad(till, "the counted cash", grouped);
  till.press("Return");
  await cashier.waitForFocus("Opening cash");
  await typeOnKeypad(till, "the opening cash", grouped);
  till.press("Return");
  await till.waitForText("Current Sale");
  await cashier.scan({ "SUGAR-1KG": 1 });
  await cashier.waitUntilCartSaved();
  till.press("F12");
  await cashier.waitForFocus("Cash Received");
  await typeOnKeypad(till, "Cash Received", (typed) => typed);
  expect(await till.text()).not.toContain("Sale Receipt");
});

const popupText = (till: Till) =>
  till.run(
    "return document.querySelector('[aria-label=\"Close quantity popup\"]')?.closest('[role=dialog]').innerText ?? ''",
  );

test("a scan over a quantity the cashier typed waits for their Enter, and adds no quantity they did not confirm", async () => {
  const { cloud, till, cashier } = await openShop();
  const [milk, sugar] = ["MILK-1L", "SUGAR-1KG"].map((sku) => cloud.product(sku));
  await till.scan([milk.barcode as string]);
  await waitFor("the popup", async () => (await popupText(till)).includes(milk.name));
  // More than the shop has: the last 9 is refused. A hand holds each key a while.
  await till.strike(strokesAt("999", [0, 150, 300]));
  await till.waitForText("Enter a whole quantity from 1 to");
  await till.scan([sugar.barcode as string]);
  await till.waitForText("1 more scan waits its turn.");
  await delay(1000);
  expect([await cashier.cart(), await popupText(till)]).toEqual([{}, expect.stringContaining(milk.name)]);
  till.press("Return");
  await till.explained(
    waitFor("the next scan's popup", async () => (await popupText(till)).includes(sugar.name), 10_000),
  );
  till.press("Return");
  await cashier.waitForFocus("barcode");
  await cashier.closeDialog();
  await expect.poll(() => cashier.cart(), PATIENT).toEqual({ [milk.name]: 99, [sugar.name]: 1 });
});

/** Presses Escape until no popup is left, those of scans that waited included. */
const closePopups = (till: Till) =>
  waitFor("no popup", async () => {
    if (await till.run("return !document.querySelector('.modal-backdrop')")) return true;
    till.press("Escape");
    await delay(300);
    return false;
  });

/** Whether the popup of `name` opens within ten seconds. */
const popupOpens = (till: Till, name: string) =>
  waitFor("its popup", async () => (await popupText(till)).includes(name), 10_000).then(
    () => true,
    () => false,
  );

/** Closes every popup and empties the cart, for the next row. */
async function clearTheSale(till: Till, cashier: Cashier) {
  await closePopups(till);
  if (Object.keys(await cashier.cart()).length === 0) return;
  till.press("F7");
  await till.waitForText("Clear current sale?");
  till.press("Return");
  await expect.poll(() => cashier.cart(), PATIENT).toEqual({});
}

/** A code that a wireless scanner stalls in, behind the popup of the product scanned before it. */
const STALLED_BEHIND: [behind: string, code: string, keysBeforeStall: number][] = [
  ["RICE-5KG", "SALT-800G", 3],
  ["LENTIL-1KG", "SALT-800G", 3],
  ["SUGAR-1KG", "FLOUR-10KG", 3],
  ["RICE-5KG", "FLOUR-10KG", 3],
  ["RICE-5KG", "SOAP-135G", 1],
  ["RICE-5KG", "SOAP-135G", 2],
];

test("a scan that stalls behind a quantity popup, with keys that make no allowed quantity, confirms the popup and opens its own", async () => {
  const cloud = await startCloud();
  // The country's prefix, and a code that begins with zeros.
  cloud.product("FLOUR-10KG").barcode = "8961234567894";
  cloud.product("SOAP-135G").barcode = "0012345678905";
  const till = await openTill(cloud);
  const cashier = new Cashier(till, cloud);
  await cashier.startShift();
  for (const [behind, next, cut] of STALLED_BEHIND) {
    const [first, second] = [behind, next].map((sku) => cloud.product(sku));
    const code = second.barcode as string;
    const row = `${code.slice(0, cut)}… behind ${first.name}`;
    await till.scan([first.barcode as string]);
    await waitFor("the first popup", async () => (await popupText(till)).includes(first.name));
    await delay(300);
    await till.display.xdotoolScript([
      `type --delay 4 ${code.slice(0, cut)}`,
      "sleep 0.06",
      `type --delay 4 ${code.slice(cut)}`,
      "key Return",
    ]);
    const opened = await popupOpens(till, second.name);
    expect.soft(opened, `${row}: the next popup, not "${await popupText(till)}"`).toBe(true);
    expect.soft(await cashier.cart(), row).toEqual({ [first.name]: 1 });
    await clearTheSale(till, cashier);
  }
});

/** A scanner's code at 4 ms a key, ended by Enter, whose key after `cut` keys is let go only after a stall. */
function releasedLate(code: string, cut: number, stallMs: number): Stroke[] {
  let at = 0;
  return [...code, "\n"].map((char, index) => {
    const held = index === cut - 1 ? stallMs : 1;
    const stroke = { char, downAt: at, upAt: at + held };
    at += held + 2;
    return stroke;
  });
}

test("a scanner that stalls before letting a key go adds its product, on the sale screen and behind a popup", async () => {
  const { cloud, till, cashier } = await openShop();
  const [rice, salt] = ["RICE-5KG", "SALT-800G"].map((sku) => cloud.product(sku));
  for (const behind of [undefined, rice]) {
    for (const cut of [2, 3, 6]) {
      const row = `${cut} keys, then a 60 ms stall, ${behind ? `behind ${behind.name}` : "on the sale screen"}`;
      if (behind) {
        await till.scan([behind.barcode as string]);
        await waitFor("the first popup", async () => (await popupText(till)).includes(behind.name));
      }
      await till.strike(releasedLate(salt.barcode as string, cut, 60));
      const opened = await popupOpens(till, salt.name);
      expect.soft(opened, `${row}: its popup, not "${await popupText(till)}"`).toBe(true);
      expect.soft(await till.text(), row).not.toContain("No product has the code");
      await clearTheSale(till, cashier);
    }
  }
});

/** Codes that a scanner sends with no suffix, ending in a letter that is a shortcut of the receipt screen. */
const ENDING_IN_A_SHORTCUT: [code: string, mustNotSay: string][] = [
  ["SKU-AB12N", "Current Sale"],
  ["SKU-AB12P", "Opening system print dialog."],
];

test("a scan with no suffix whose last letter is a receipt screen's shortcut starts no sale and prints nothing", async () => {
  const { till, cashier } = await openShop();
  await cashier.scan({ "SUGAR-1KG": 1 });
  await cashier.payCash(500);
  for (const [code, mustNotSay] of ENDING_IN_A_SHORTCUT) {
    await till.run(LISTEN_TO_KEYS);
    await till.scan([code], { suffix: "" });
    await keysSettled(till);
    const text = await till.text();
    expect.soft(text, code).toContain("Receipt / Print Preview");
    expect.soft(text, code).not.toContain(mustNotSay);
  }
  // The cashier's own N still starts the next sale.
  till.press("n");
  await till.waitForText("Current Sale");
});

test.each([0, 10, 20, 30, 60, 300])(
  "a scan %i ms after the F12 that completes a sale on a busy till goes to no receipt, and is added to the next sale or refused aloud",
  async (after) => {
    const { cloud, till, cashier } = await openShop();
    const [sugar, salt] = ["SUGAR-1KG", "SALT-800G"].map((sku) => cloud.product(sku));
    await cashier.scan({ "SUGAR-1KG": 1 });
    await till.run(WATCH_RECEIPT_REFUSALS);
    // A busy till takes a while to store a sale.
    busyBeside(till);
    await cashier.waitUntilCartSaved();
    till.press("F12");
    await cashier.waitForFocus("Cash Received");
    await till.waitForText(/received cash/i);
    till.typeByHand("500");
    till.press("F12");
    await delay(after);
    await till.scan([salt.barcode as string]);
    await till.waitForText("Sale Receipt");
    await delay(1000);
    const { value: sales } = await till.invoke("pos_list_local_sales");
    const lines = (sales as { items: { name: string }[] }[]).map(({ items }) =>
      items.map(({ name }) => name),
    );
    expect(lines, "the receipt's lines").toEqual([[sugar.name]]);
    if (await till.run("return window.refused")) return;
    // Not refused: it waits for the next sale.
    till.press("n");
    await till.waitForText("Current Sale");
    await expect.poll(() => cashier.cart(), PATIENT).toEqual({ [salt.name]: 1 });
  },
);

const AT_THE_DAIRY = { milk: "MILK-1L", butter: "BUTTER-200G", lowFat: "LOWFAT-1L", yogurt: "YOGURT-1KG" };

test("a dairy names a code that no product has, or two share, until the cashier acts, and the scans after it wait", async () => {
  const cloud = await startCloud({ shop: "dairy" });
  const [milk, butter, lowFat, yogurt] = Object.values(AT_THE_DAIRY).map((sku) => cloud.product(sku));
  yogurt.barcode = lowFat.barcode;
  const till = await openTill(cloud);
  const cashier = new Cashier(till, cloud);
  await cashier.startShift();
  for (const [missed, said] of [
    ["9999999999994", "No product has the code 9999999999994."],
    [lowFat.barcode as string, `More than one product has the code ${lowFat.barcode}. Choose one.`],
  ]) {
    for (const gap of [0, 100, 300]) {
      await till.scan([milk.barcode as string, missed, butter.barcode as string], { gap });
      await till.waitForText(said);
      await till.waitForText("1 more scan waits its turn.");
      await delay(1000);
      expect(await till.text(), `${missed} ${gap} ms apart, a second later`).toContain(said);
      expect(await cashier.cart()).toEqual({ [milk.name]: 1 });
      // The cashier puts the code aside: the search that holds it is emptied.
      till.press("BackSpace");
      await expect.poll(() => cashier.cart(), PATIENT).toEqual({ [milk.name]: 1, [butter.name]: 1 });
      till.press("F7");
      await till.waitForText("Clear current sale?");
      till.press("Return");
      await expect.poll(() => cashier.cart(), PATIENT).toEqual({});
    }
  }
});

/** Runs in the page: every key costs it 40 ms, as on a slow till, so that it handles keys late. */
const SLOW_PAGE = `
  addEventListener("keydown", () => {
    const end = performance.now() + 40;
    while (performance.now() < end);
  }, true);`;

test("a person's rolled keys just after a scan with no suffix, on a till that handles keys late, type none of the scan", async () => {
  const { till, cashier } = await openShop();
  await cashier.scan({ "SUGAR-1KG": 1 });
  till.press("F6");
  await cashier.waitForFocus("Hold note");
  await till.run(SLOW_PAGE);
  await till.run(LISTEN_TO_KEYS);
  const scan = [..."2999999999996"].map((char, index) => press(char, 4 * index, 1));
  await till.strike([...scan, press("o", 350, 60), press("k", 370, 60)]);
  await keysSettled(till);
  expect(await till.run(FOCUSED_VALUE)).toBe("ok");
});
