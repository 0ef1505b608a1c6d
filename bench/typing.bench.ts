// With WebKit's compositing off, as the window runs when a shop turns it off, a person's key shows in
// every kind of field as soon as in a search box, and a scan into a field settles without showing a
// digit of it. One window a shop; the owner's retail window also has the back office, and measures a
// few places again beside busy loops on its cores.
import { BackOffice } from "../tests/support/back-office";
import { startBusyLoops } from "../tests/support/busy-loops";
import { Cashier } from "../tests/support/cashier";
import { Till } from "../tests/support/till";
import { waitFor } from "../tests/support/wait";
import type { CloudOptions } from "../tools/cloud/cloud";
import { type Bench, percentile } from "./harness";

const TYPED = "the quick brown fox jumps";
const PERSON_GAP_MS = 61;
const SCANS = 5;
const CODE = "2999999999996";

interface Window {
  till: Till;
  cashier: Cashier;
  office: BackOffice;
}

/** A field, how to put the focus in it, and what shows that a scan into it has been dealt with. */
interface Place {
  name: string;
  focus(window: Window): Promise<unknown>;
  /** Leaves the field so that `focus` can come back to it; by default the dialog is closed. */
  leave?(window: Window): Promise<unknown>;
  settled?: string;
}

const REFUSED = "!!document.querySelector('.scan-refused, .scan-refused-here')";
const FOUND = `document.querySelector('.find-heading')?.textContent.includes('${CODE}')`;

const findItem: Place = {
  name: "Find Item's search box",
  async focus({ till, cashier }) {
    till.press("F2");
    await cashier.waitForFocus("barcode");
    await till.run("document.activeElement.select()");
  },
  settled: FOUND,
};

const holdNote: Place = {
  name: "hold note",
  async focus({ till, cashier }) {
    till.press("F6");
    await cashier.waitForFocus("Hold note");
  },
};

const creditSale = (name: string, label: string, selector: string): Place => ({
  name,
  async focus({ till }) {
    await till.click("Credit");
    await till.click(label, selector);
  },
  async leave({ till, cashier }) {
    await till.click("Cancel");
    await cashier.waitForNoDialog();
    await till.click("Cash");
  },
});

/** A shop, what it puts in the cart so that its dialogs open, and its fields. */
interface Shop {
  shop: CloudOptions["shop"];
  add(window: Window): Promise<unknown>;
  places: Place[];
}

const SHOPS: Shop[] = [
  {
    shop: "retail",
    add: ({ cashier }) => cashier.scan({ "SUGAR-1KG": 1 }),
    places: [
      findItem,
      holdNote,
      {
        name: "refund note",
        async focus({ till }) {
          till.press("F8");
          await till.click("Notes (optional)", "input");
        },
      },
      creditSale("credit note", "Note / Address / Received By", "textarea"),
      creditSale("credit customer's name", "Customer Name", "input"),
      {
        name: "Close Register's note",
        async focus({ till }) {
          till.press("alt+5");
          await till.click("Note (optional)", "textarea");
        },
        leave: async () => {},
      },
      {
        name: "back office: Inventory's search box",
        async focus({ till, office }) {
          await till.click("Inventory");
          await office.tab("Inventory");
          await till.click("Search", "input");
        },
        leave: ({ till }) => till.fill("Search", ""),
        settled: `document.activeElement.value === '${CODE}'`,
      },
      {
        name: "back office: a new product's name",
        async focus({ till, office }) {
          await office.tab("Products");
          await till.click("Add Product");
          await till.click("Product name", "input");
        },
        leave: ({ till }) => till.click("Cancel"),
      },
      {
        name: "back office: a stock adjustment's note",
        async focus({ till, office }) {
          await office.findInInventory("JUICE-200");
          await till.click("Adjust Stock");
          await till.click("Add a note", "input");
        },
        leave: ({ cashier }) => cashier.closeDialog(),
      },
    ],
  },
  {
    shop: "dairy",
    add: ({ till }) => till.click("Add Buffalo Milk"),
    places: [holdNote],
  },
  { shop: "clothing", add: ({ cashier }) => cashier.scan({ "KURTA-NAVY-M": 1 }), places: [holdNote] },
  { shop: "pharmacy", add: ({ cashier }) => cashier.scan({ "AMOX-500": 1 }), places: [holdNote] },
];

/**
 * When a key was pressed, by the page's clock. Its stamp is the display server's moment taken over to
 * the page's clock, which a busy machine may put after the moment that the page handles the key.
 */
const PRESSED_AT = "Math.min(event.timeStamp, performance.now())";

/**
 * Runs in the page: for every key typed into the focused field, from its press to the end of the
 * frame that first shows its character. A page that falls behind may type several held keys at once.
 */
const TIME_KEYS = `
  window.stopTiming?.();
  window.keyLags = [];
  const field = document.activeElement;
  const kept = field.value.length - (field.selectionEnd - field.selectionStart);
  const pressed = [];
  const onKey = (event) => event.key.length === 1 && pressed.push(${PRESSED_AT});
  const onInput = () => {
    const shown = Math.min(field.value.length - kept, pressed.length);
    requestAnimationFrame(() => setTimeout(() => {
      const now = performance.now();
      while (keyLags.length < shown) keyLags.push(now - pressed[keyLags.length]);
    }));
  };
  addEventListener("keydown", onKey, true);
  field.addEventListener("input", onInput);
  window.stopTiming = () => {
    removeEventListener("keydown", onKey, true);
    field.removeEventListener("input", onInput);
  };`;

/**
 * Runs in the page: from a scan's first key to the frame after \`settled()\` first holds, and how many
 * frames meanwhile showed a digit in the focused field.
 */
const TIME_SCAN = (settled: string) => `
  window.stopTiming?.();
  const field = document.activeElement;
  let first;
  let digitFrames = 0;
  let done = false;
  const onKey = (event) => { first ??= ${PRESSED_AT}; };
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

async function typingLags({ till }: Window) {
  await till.run(TIME_KEYS);
  till.typeAt(TYPED, PERSON_GAP_MS);
  await waitFor("every key", async () => (await till.run("return keyLags.length")) === TYPED.length);
  return till.run("return keyLags") as Promise<number[]>;
}

async function scanSettles({ till }: Window, settled: string) {
  await till.run(TIME_SCAN(settled));
  await till.scan([CODE]);
  return till.run("return scanSettled") as Promise<{ ms: number; digitFrames: number }>;
}

async function measure(window: Window, place: Place) {
  const leave = () => (place.leave ?? (({ cashier }) => cashier.closeDialog()))(window);
  await place.focus(window);
  const typing = await typingLags(window);
  await leave();
  const scans = [];
  for (let scan = 0; scan < SCANS; scan++) {
    // The page's note of a refused scan stays a while; the next one must show a note of its own.
    await waitFor("the last refusal to go", async () => !(await window.till.run(`return ${REFUSED}`)));
    await place.focus(window);
    scans.push(await scanSettles(window, place.settled ?? REFUSED));
    await leave();
  }
  return { typing, scans };
}

async function openWindow(bench: Bench, shop: CloudOptions["shop"]): Promise<Window> {
  const cloud = await bench.startCloud({ shop });
  const till = new Till(cloud, { screen: { width: 1024, height: 768 } });
  bench.onFinished(() => till.dispose());
  const cashier = new Cashier(await till.start(), cloud);
  await cashier.startShift(cloud.users.owner);
  return { till, cashier, office: new BackOffice(till, cloud) };
}

const median = (values: number[]) => percentile(values, 0.5);

/** The places measured again beside busy loops on the window's cores, as on a till that runs more. */
const UNDER_LOAD = new Set([
  "Find Item's search box",
  "hold note",
  "credit customer's name",
  "Close Register's note",
]);

export default async function (bench: Bench) {
  const rows: (string | number)[][] = [];
  const measureAll = async (window: Window, shop: string, places: Place[]) => {
    for (const place of places) {
      const { typing, scans } = await measure(window, place);
      const settling = scans.map(({ ms }) => ms);
      const digitFrames = Math.max(...scans.map(({ digitFrames }) => digitFrames));
      rows.push([
        shop,
        place.name,
        Math.max(...typing),
        median(typing),
        Math.max(...settling),
        median(settling),
        digitFrames,
      ]);
    }
  };
  for (const { shop, add, places } of SHOPS) {
    const window = await openWindow(bench, shop);
    await add(window);
    await measureAll(window, String(shop), places);
    if (shop === "retail") {
      window.till.press("alt+1");
      await window.till.waitForText("Current Sale");
      const stopLoops = startBusyLoops(window.till);
      await measureAll(
        window,
        "retail, busy",
        places.filter(({ name }) => UNDER_LOAD.has(name)),
      );
      stopLoops();
    }
    await bench.finish();
  }
  bench.table(
    `a person's key to its frame, ${TYPED.length} keys ${PERSON_GAP_MS} ms apart, and a scan's first key to the field settled, ${SCANS} scans (ms); frames that showed a digit of a scan, at most`,
    ["shop", "field", "key worst", "key median", "scan worst", "scan median", "digit frames"],
    rows,
  );
}
