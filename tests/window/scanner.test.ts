// A scanner's and a person's keys at the real window, at their own pace.
import { type ChildProcess, spawn } from "node:child_process";
import { availableParallelism } from "node:os";
import { expect, onTestFinished, test } from "vitest";
import { openBackOffice } from "../support/back-office";
import { type Cashier, openShop, type Till } from "../support/window";
import { waitFor } from "../support/wait";

const PATIENT = { timeout: 30_000 };
const TEN = [
  "RICE-5KG",
  "FLOUR-10KG",
  "SUGAR-1KG",
  "SALT-800G",
  "LENTIL-1KG",
  "OIL-1L",
  "MILK-1L",
  "BREAD-L",
  "EGGS-12",
  "SOAP-135G",
];
const SIX_OF_ONE = Array.from({ length: 6 }, () => "SALT-800G");
const GAPS_MS = [0, 50, 100, 150, 200, 300];
const BUSY_LOOPS = 4;
const FOCUSED_VALUE = "return document.activeElement.value";

/** Pins the window to two cores and keeps them busy with loops of its own until the test ends. */
function busyBeside(till: Till) {
  const first = process.pid % Math.max(availableParallelism() - 1, 1);
  const cores = `${first},${first + 1}`;
  till.pinTo(cores);
  const loops: ChildProcess[] = Array.from({ length: BUSY_LOOPS }, () =>
    spawn("timeout", ["600", "taskset", "-c", cores, process.execPath, "-e", "for (;;);"], { stdio: "ignore" }),
  );
  onTestFinished(() => {
    for (const loop of loops) loop.kill("SIGKILL");
  });
}

/** The cart's lines in the order shown, each with its quantity. */
const cartInOrder = async (cashier: Cashier) => Object.entries(await cashier.cart());

const units = async (cashier: Cashier) => (await cartInOrder(cashier)).reduce((sum, [, n]) => sum + n, 0);

const popupText = (till: Till) =>
  till.run(
    "return document.querySelector('[aria-label=\"Close quantity popup\"]')?.closest('[role=dialog]').innerText ?? ''",
  );

async function clearSale(till: Till, cashier: Cashier) {
  till.press("F7");
  await till.waitForText("Clear current sale?");
  till.press("Return");
  await expect.poll(() => cartInOrder(cashier), PATIENT).toEqual([]);
}

test.each([
  ["ten products", TEN, false],
  ["one product six times", SIX_OF_ONE, false],
  ["ten products, beside busy loops on the window's cores", TEN, true],
  ["one product six times, beside busy loops on the window's cores", SIX_OF_ONE, true],
])("scans in a row on the sale screen, %s: every line and unit once, in order", async (_, skus, busy) => {
  const { cloud, till, cashier } = await openShop();
  if (busy) busyBeside(till);
  const names = skus.map((sku) => cloud.product(sku).name);
  const expected = [...new Set(names)].map((name) => [name, names.filter((one) => one === name).length]);
  for (const gap of GAPS_MS) {
    await till.scan(
      skus.map((sku) => cloud.product(sku).barcode),
      { gap },
    );
    // As after one scan alone, the last product waits in its quantity popup for Enter or the next scan.
    await waitFor(
      `the popup of the last of ${skus.length} scans ${gap} ms apart`,
      async () => (await units(cashier)) === skus.length - 1 && (await popupText(till)).includes(names.at(-1) ?? ""),
      60_000,
    );
    till.press("Return");
    await cashier.waitForFocus("barcode");
    await cashier.closeDialog();
    await expect.poll(() => cartInOrder(cashier), PATIENT).toEqual(expected);
    await clearSale(till, cashier);
  }
});

/** Keys in the page since the listener was put in. */
const LISTEN_TO_KEYS = `
  window.lastKeyUp = performance.now();
  addEventListener("keyup", () => { window.lastKeyUp = performance.now(); }, true);`;

/** Waits until the page has seen no key for longer than a scan takes to settle. */
const keysSettled = (till: Till) =>
  waitFor("the keys to settle", () => till.run("return performance.now() - window.lastKeyUp > 500"));

const ODD_SCANS: [string, string, "\n" | "\t" | ""][] = [
  ["a code of four digits and Enter", "4011", "\n"],
  ["a code of five digits and Enter", "40110", "\n"],
  ["a receipt number and Enter", "INV/2231", "\n"],
  ["a twelve-digit code and Tab", "200000000004", "\t"],
  ["a code without a suffix", "2999999999996", ""],
  ["a GS1 code with a group separator", "0109501101020917^10ABC123", "\n"],
];

test("short codes, a Tab, no suffix and a group separator change no amount or note, and close or open nothing", async () => {
  const { till, cashier } = await openShop();
  await till.run(LISTEN_TO_KEYS);
  const sessions = () => till.home.query("SELECT id, status, closing_cash FROM register_sessions");
  const scanEach = async (place: string, unchanged: () => Promise<unknown>) => {
    for (const [what, code, suffix] of ODD_SCANS) {
      const before = await unchanged();
      await till.scan([code], { suffix });
      await keysSettled(till);
      expect(await unchanged(), `${what} at ${place}`).toEqual(before);
    }
  };

  till.press("alt+5");
  await cashier.waitForFocus("Counted cash amount");
  await scanEach("the counted cash", async () => [await till.run(FOCUSED_VALUE), sessions()]);
  till.press("Return");
  await cashier.waitForFocus("Opening cash");
  await scanEach("the opening cash", async () => [await till.run(FOCUSED_VALUE), sessions()]);
  till.typeByHand("5000\n");
  await till.waitForText("Current Sale");

  await cashier.scan({ "SUGAR-1KG": 1 });
  till.press("F6");
  await cashier.waitForFocus("Hold note");
  await scanEach("the hold note", async () => [await till.run(FOCUSED_VALUE), await cashier.cart()]);
  await cashier.closeDialog();

  // On the sale screen a scan is looked up wherever the focus is: none of these codes is a product's.
  await cashier.waitUntilCartSaved();
  till.press("F12");
  await cashier.waitForFocus("Cash Received");
  const cart = await cashier.cart();
  const cash = await till.run(FOCUSED_VALUE);
  for (const [what, code, suffix] of ODD_SCANS) {
    await till.scan([code], { suffix });
    await till.waitForText(`No product has the code ${code.replace("^", "")}.`);
    await cashier.closeDialog();
    await cashier.waitForFocus("Cash Received");
    expect([await till.run(FOCUSED_VALUE), await cashier.cart()], `${what} at the cash received`).toEqual([
      cash,
      cart,
    ]);
  }
  expect(await till.text()).not.toContain("Sale Receipt");
});
