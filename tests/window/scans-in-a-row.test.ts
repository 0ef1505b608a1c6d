// Scans that follow one another on the sale screen, as a wireless scanner sends its stored codes or a
// quick cashier reads them: each becomes its own add, in order, at any pace and on a busy machine.
import { expect, test } from "vitest";
import { busyBeside } from "../support/busy";
import { startWindowStalls } from "../support/busy-loops";
import { waitFor } from "../support/wait";
import { type Cashier, openShop, type Till } from "../support/window";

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
const TWENTY_OF_ONE = Array.from({ length: 20 }, () => "SUGAR-1KG");
const GAPS_MS = [0, 50, 100, 150, 200, 300];

/** Runs in the page: settles once what the last change asked for has been painted. */
const PAINTED = `return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100))))`;

/** Runs in the page: the product of every quantity popup that opens from now on, in order. */
const RECORD_POPUPS = `
  window.popups = [];
  let shown;
  new MutationObserver(() => {
    const popup = document.querySelector('[aria-label="Close quantity popup"]')?.closest("[role=dialog]");
    if (popup && popup !== shown) popups.push(popup.querySelector("header p, p").textContent);
    shown = popup;
  }).observe(document.body, { childList: true, subtree: true });`;

const units = async (cashier: Cashier) =>
  Object.values(await cashier.cart()).reduce((sum, quantity) => sum + quantity, 0);

const popupText = (till: Till) =>
  till.run(
    "return document.querySelector('[aria-label=\"Close quantity popup\"]')?.closest('[role=dialog]').innerText ?? ''",
  );

async function clearSale(till: Till, cashier: Cashier) {
  till.press("F7");
  await till.waitForText("Clear current sale?");
  till.press("Return");
  await expect.poll(() => cashier.cart(), PATIENT).toEqual({});
}

const countOf = (names: string[]) =>
  Object.fromEntries(names.map((name) => [name, names.filter((one) => one === name).length]));

/** Runs in the page: every key costs it 40 ms, as on a slow till, so that it handles keys late. */
const SLOW_PAGE = `
  addEventListener("keydown", () => {
    const end = performance.now() + 40;
    while (performance.now() < end);
  }, true);`;

test.each<[string, string[], number[], "quiet" | "busy" | "slow" | "stalled"]>([
  ["ten products", TEN, GAPS_MS, "quiet"],
  ["one product six times", SIX_OF_ONE, GAPS_MS, "quiet"],
  ["one product twenty times back to back", TWENTY_OF_ONE, [0], "quiet"],
  ["ten products, beside busy loops on the window's cores", TEN, GAPS_MS, "busy"],
  ["one product six times, beside busy loops on the window's cores", SIX_OF_ONE, GAPS_MS, "busy"],
  ["five products, with the page 40 ms over each key", TEN.slice(0, 5), [0, 1500], "slow"],
  ["ten products, with the window held up a quarter second at a time", TEN, [0, 50, 150], "stalled"],
])(
  "scans in a row on the sale screen, %s: every line and unit once, in order",
  async (_, skus, gaps, machine) => {
    const { cloud, till, cashier } = await openShop();
    if (machine === "busy") busyBeside(till);
    if (machine === "slow") await till.run(SLOW_PAGE);
    const names = skus.map((sku) => cloud.product(sku).name);
    await till.run(RECORD_POPUPS);
    for (const gap of gaps) {
      await till.run("popups.length = 0");
      await till.run(PAINTED);
      const endStalls = machine === "stalled" ? startWindowStalls(till) : undefined;
      await till.scan(
        skus.map((sku) => `${cloud.product(sku).barcode}`),
        { gap },
      );
      await endStalls?.();
      // As after one scan alone, the last product waits in its quantity popup for Enter or the next scan.
      await till.explained(
        waitFor(
          `the popup of the last of ${skus.length} scans ${gap} ms apart`,
          async () =>
            (await units(cashier)) === skus.length - 1 &&
            (await popupText(till)).includes(names.at(-1) ?? ""),
          60_000,
        ),
      );
      till.press("Return");
      await cashier.waitForFocus("barcode");
      await cashier.closeDialog();
      await expect.poll(() => cashier.cart(), PATIENT).toEqual(countOf(names));
      expect(await till.run("return popups"), `the products ${gap} ms apart, as they came`).toEqual(names);
      await clearSale(till, cashier);
    }
  },
);

test("a code that no product has holds the scans after it, says which it was, and loses none", async () => {
  const { cloud, till, cashier } = await openShop();
  const [rice, sugar, salt] = ["RICE-5KG", "SUGAR-1KG", "SALT-800G"].map((sku) => cloud.product(sku));
  await till.run(RECORD_POPUPS);
  await till.run(PAINTED);
  await till.scan([`${rice.barcode}`, "9999999999994", `${sugar.barcode}`, `${salt.barcode}`]);
  await till.waitForText("No product has the code 9999999999994.");
  await till.waitForText("2 more scans wait their turn.");
  expect(await cashier.cart()).toEqual({ [rice.name]: 1 });
  // The cashier puts the unknown product aside; the scans that waited go on as they came.
  till.press("Escape");
  await waitFor("the popup of the last scan", async () => (await popupText(till)).includes(salt.name));
  till.press("Return");
  await cashier.waitForFocus("barcode");
  await cashier.closeDialog();
  expect(await cashier.cart()).toEqual({ [rice.name]: 1, [sugar.name]: 1, [salt.name]: 1 });
  expect(await till.run("return popups")).toEqual([rice.name, sugar.name, salt.name]);
});

const AT_THE_DAIRY = ["MILK-1L", "BUFFALO-1L", "LOWFAT-1L", "YOGURT-1KG", "BUTTER-200G"];

test.each<[string, string[], "quiet" | "busy" | "stalled"]>([
  ["five products", AT_THE_DAIRY, "quiet"],
  ["one product six times", Array.from({ length: 6 }, () => "MILK-1L"), "quiet"],
  ["five products, beside busy loops on the window's cores", AT_THE_DAIRY, "busy"],
  ["five products, with the window held up a quarter second at a time", AT_THE_DAIRY, "stalled"],
])("scans in a row at a dairy's product list, %s: every unit once", async (_, skus, machine) => {
  const { cloud, till, cashier } = await openShop({ shop: "dairy" });
  if (machine === "busy") busyBeside(till);
  const names = skus.map((sku) => cloud.product(sku).name);
  for (const gap of [0, 100, 300]) {
    await till.run(PAINTED);
    const endStalls = machine === "stalled" ? startWindowStalls(till) : undefined;
    await till.scan(
      skus.map((sku) => `${cloud.product(sku).barcode}`),
      { gap },
    );
    await endStalls?.();
    await till.explained(
      waitFor(
        `${skus.length} units scanned ${gap} ms apart`,
        async () => (await units(cashier)) >= skus.length,
      ),
    );
    await till.run(PAINTED);
    expect(await cashier.cart(), `the products ${gap} ms apart`).toEqual(countOf(names));
    await clearSale(till, cashier);
  }
});

test.each<[number, "quiet" | "busy"]>([
  [35, "quiet"],
  [80, "quiet"],
  [150, "quiet"],
  [35, "busy"],
  [80, "busy"],
  [150, "busy"],
])(
  "a scan cut %i ms after its first two keys, 30 ms behind another, loses neither (%s)",
  async (pause, machine) => {
    const { cloud, till, cashier } = await openShop();
    if (machine === "busy") busyBeside(till);
    const [salt, sugar] = ["SALT-800G", "SUGAR-1KG"].map((sku) => cloud.product(sku));
    const code = `${sugar.barcode}`;
    await till.run(RECORD_POPUPS);
    for (let round = 0; round < 3; round++) {
      await till.run("popups.length = 0");
      await till.run(PAINTED);
      // A wireless scanner's packets: the second code stalls after its first two keys.
      await till.display.xdotoolScript([
        `type --delay 4 ${salt.barcode}`,
        "key Return",
        "sleep 0.03",
        `type --delay 4 ${code.slice(0, 2)}`,
        `sleep ${pause / 1000}`,
        `type --delay 4 ${code.slice(2)}`,
        "key Return",
      ]);
      await till.explained(
        waitFor(
          `the popup of the cut scan, round ${round + 1}`,
          async () => (await units(cashier)) === 1 && (await popupText(till)).includes(sugar.name),
          30_000,
        ),
      );
      till.press("Return");
      await cashier.waitForFocus("barcode");
      await cashier.closeDialog();
      await expect.poll(() => cashier.cart(), PATIENT).toEqual({ [salt.name]: 1, [sugar.name]: 1 });
      expect(await till.run("return popups")).toEqual([salt.name, sugar.name]);
      await clearSale(till, cashier);
    }
  },
);
