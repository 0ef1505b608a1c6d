// The scanner that the window tests type with keeps a scanner's pace on a loaded machine, as hardware
// does: the page's guard is judged against a scanner's keys, never against a typing program that the
// machine put off between a key's press and its release.
import { expect, onTestFinished, test } from "vitest";
import {
  SCAN_MIN_KEYS,
  SCANNER_KEY_GAP_MS,
  SCANNER_KEY_HOLD_MS,
} from "../../renderer/src/ui/scanner/scanner-timings";
import { busyBeside } from "../support/busy";
import { startMachineLoops } from "../support/busy-loops";
import { waitFor } from "../support/wait";
import { openShop, type Till } from "../support/window";

/** Runs in the page: the moment of every digit's key going down and coming up, in order. */
const RECORD_DIGITS = `
  window.digits = [];
  for (const type of ["keydown", "keyup"])
    document.addEventListener(type, (event) => {
      if (/^[0-9]$/.test(event.key)) digits.push([type, event.timeStamp]);
    }, true);`;

const TILLS = 5;
const SCANS = 12;

/** Scans the codes on the till and gives the pauses between the keys of each scan, and how long each key was held. */
async function scanTimes(till: Till, codes: string[]) {
  await till.run(RECORD_DIGITS);
  // Each scan opens a popup over the one before, which keeps the window and its screen busy meanwhile.
  const scanned = Array.from({ length: SCANS }, (_, index) => codes[index % codes.length] as string);
  await till.scan(scanned, { gap: 150 });
  const keys = scanned.join("").length;
  await waitFor("every key of the scans in the page", async () => {
    const seen = (await till.run("return digits.filter(([type]) => type === 'keyup').length")) as number;
    return seen >= keys;
  });
  const digits = (await till.run("return digits")) as [string, number][];
  let at = 0;
  const gaps: number[] = [];
  const holds: number[] = [];
  for (const code of scanned) {
    const down: number[] = [];
    for (let typed = 0; typed < code.length * 2; at++, typed++) {
      const [type, stamp] = digits[at] as [string, number];
      if (type === "keydown") down.push(stamp);
      else holds.push(stamp - (down.at(-1) as number));
    }
    gaps.push(...down.slice(1).map((stamp, index) => stamp - (down[index] as number)));
  }
  return { gaps, holds };
}

test("the tests' scanner lets each key go at once and presses the next soon after, with tills scanning beside it", async () => {
  const shops = [];
  for (let opened = 0; opened < TILLS; opened++) shops.push(await openShop());
  for (const { till } of shops) busyBeside(till);
  onTestFinished(startMachineLoops());
  const times = await Promise.all(
    shops.map(({ cloud, till }) =>
      scanTimes(
        till,
        ["SALT-800G", "SUGAR-1KG", "OIL-1L"].map((sku) => `${cloud.product(sku).barcode}`),
      ),
    ),
  );
  const gaps = times.flatMap((one) => one.gaps);
  const holds = times.flatMap((one) => one.holds);
  expect(gaps.length).toBeGreaterThanOrEqual(TILLS * SCANS * (SCAN_MIN_KEYS - 1));
  expect(Math.max(...gaps), "the longest pause inside a scan").toBeLessThanOrEqual(SCANNER_KEY_GAP_MS);
  expect(Math.max(...holds), "the longest that a scan's key was held").toBeLessThanOrEqual(
    SCANNER_KEY_HOLD_MS,
  );
});
