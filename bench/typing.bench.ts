// With WebKit's compositing off, as the window runs when a shop turns it off, a person's key shows in a
// note as soon as in a search box, and a scan into a note settles without showing a digit of it.
import { Cashier } from "../tests/support/cashier";
import { Till } from "../tests/support/till";
import { waitFor } from "../tests/support/wait";
import { type Bench, percentile } from "./harness";

const TYPED = "the quick brown fox jumps";
const PERSON_GAP_MS = 61;
const SCANS = 5;
const CODE = "2999999999996";

/** Runs in the page: for every key typed into the focused field, its press to the frame that shows it. */
const TIME_KEYS = `
  window.keyLags = [];
  const field = document.activeElement;
  const pressed = [];
  addEventListener("keydown", (event) => event.key.length === 1 && pressed.push(event.timeStamp), true);
  field.addEventListener("input", () => {
    const at = pressed.shift();
    if (at !== undefined) requestAnimationFrame(() => keyLags.push(performance.now() - at));
  });`;

/**
 * Runs in the page: from a scan's first key to the frame after \`settled()\` first holds, and how many
 * frames meanwhile showed a digit in the focused field.
 */
const TIME_SCAN = (settled: string) => `
  const field = document.activeElement;
  let first;
  let digitFrames = 0;
  let done = false;
  const onKey = (event) => { first ??= event.timeStamp; };
  addEventListener("keydown", onKey, true);
  const watch = () => {
    if (done) return;
    if (/\\d/.test(field.value ?? "")) digitFrames++;
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  window.scanSettled = new Promise((resolve) => {
    const check = () => {
      if (first === undefined || !(${settled})) return requestAnimationFrame(check);
      done = true;
      removeEventListener("keydown", onKey, true);
      resolve({ ms: performance.now() - first, digitFrames });
    };
    requestAnimationFrame(check);
  });`;

const REFUSED = "!!document.querySelector('.scan-refused, .scan-refused-here')";
const FOUND = `document.querySelector('.find-heading')?.textContent.includes('${CODE}')`;

async function typingLags(till: Till) {
  await till.run(TIME_KEYS);
  till.typeAt(TYPED, PERSON_GAP_MS);
  await waitFor("every key", async () => (await till.run("return keyLags.length")) === TYPED.length);
  return till.run("return keyLags") as Promise<number[]>;
}

async function scanSettles(till: Till, settled: string) {
  await till.run(TIME_SCAN(settled));
  await till.scan([CODE]);
  return till.run("return scanSettled") as Promise<{ ms: number; digitFrames: number }>;
}

export default async function (bench: Bench) {
  const cloud = await bench.startCloud();
  const till = new Till(cloud);
  bench.onFinished(() => till.dispose());
  const cashier = new Cashier(await till.start(), cloud);
  await cashier.startShift();
  await cashier.scan({ "SUGAR-1KG": 1 });

  const openHoldNote = async () => {
    till.press("F6");
    await cashier.waitForFocus("Hold note");
  };
  const openSearch = async () => {
    till.press("F2");
    await cashier.waitForFocus("barcode");
    await till.run("document.activeElement.select()");
  };

  await openHoldNote();
  const note = await typingLags(till);
  await cashier.closeDialog();
  await openSearch();
  const search = await typingLags(till);
  await cashier.closeDialog();
  bench.report({
    name: `a person's key to its frame in the hold note, worst of ${TYPED.length} keys ${PERSON_GAP_MS} ms apart`,
    value: Math.max(...note),
    unit: "ms",
    reference: { name: "in Find Item's search box", value: Math.max(...search) },
  });

  const noteScans = [];
  const searchScans = [];
  for (let scan = 0; scan < SCANS; scan++) {
    await openHoldNote();
    noteScans.push(await scanSettles(till, REFUSED));
    await cashier.closeDialog();
    await openSearch();
    searchScans.push(await scanSettles(till, FOUND));
    await cashier.closeDialog();
  }
  till.press("alt+5");
  await till.click("Note (optional)", "textarea");
  const closingScans = [];
  for (let scan = 0; scan < SCANS; scan++) {
    await waitFor("the last refusal to go", async () => !(await till.run(`return ${REFUSED}`)));
    closingScans.push(await scanSettles(till, REFUSED));
  }

  const median = (scans: { ms: number }[]) =>
    percentile(
      scans.map(({ ms }) => ms),
      0.5,
    );
  const searchSettles = { name: "to Find Item showing the code as its search", value: median(searchScans) };
  for (const [place, scans] of [
    ["the hold note", noteScans],
    ["Close Register's note", closingScans],
  ] as const) {
    bench.report({
      name: `a scan's first key to ${place} settled, the refusal shown`,
      value: median(scans),
      unit: "ms",
      reference: searchSettles,
    });
    bench.report({
      name: `frames that showed a digit of the scan in ${place}, at most`,
      value: Math.max(...scans.map(({ digitFrames }) => digitFrames)),
      unit: "frames",
      reference: { name: "keys in the scan", value: CODE.length + 1 },
    });
  }
}
