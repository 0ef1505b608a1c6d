// A scan reaches the cart as quickly in a large shop with a long cart as in a small one, and the window
// starts nearly as quickly as an empty one.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { readdirSync, readFileSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import { Cashier } from "../tests/support/cashier";
import { builtProgram } from "../tests/support/home";
import { Till } from "../tests/support/till";
import { type Bench, elapsedMs, percentile } from "./harness";

const SCANS = 21;
const STARTS = 5;
const SCAN_DEBOUNCE_MS = 60;
const SETTLE_MS = 2000;

/** Runs in the page: confirms the next quantity popup at once and times Enter to the changed cart's frame. */
const TIME_NEXT_SCAN = `
  const count = () => document.querySelector(".sale-table-panel .status-badge").textContent;
  const before = count();
  let pressedAt;
  addEventListener("keydown", (event) => { pressedAt = event.timeStamp; }, { capture: true });
  window.scanTime = new Promise((done) => {
    const observer = new MutationObserver(() => {
      document.querySelector(".dialog-small form")?.requestSubmit();
      if (count() === before) return;
      observer.disconnect();
      requestAnimationFrame(() => done(performance.now() - pressedAt));
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  });`;

/** Opens a shop and fills its cart. Gives the function that times one more scan of a product in the cart. */
async function openShop(bench: Bench, generatedProducts: number, lines: number) {
  const cloud = await bench.startCloud({ generatedProducts });
  const till = new Till(cloud);
  bench.onFinished(() => till.dispose());
  const cashier = new Cashier(await till.start(), cloud);
  await cashier.startShift();
  const plentiful = Object.values(cloud.state.products).filter(
    ({ id }) => cloud.state.stock[id].quantity > 50,
  );
  const products = plentiful.slice(-lines);

  let scans = 0;
  async function timeScan(): Promise<number> {
    await cashier.waitForFocus("barcode");
    await till.run(TIME_NEXT_SCAN);
    till.type(`${products[scans++ % lines].barcode}\n`);
    return till.run("return window.scanTime");
  }

  till.press("F2");
  while (scans < lines) await timeScan();
  return timeScan;
}

// The two shops take turns, so that whatever else the machine does slows both alike.
async function reportScan(bench: Bench) {
  const scanSmall = await openShop(bench, 200, 1);
  const scanLarge = await openShop(bench, 20_000, 50);
  const small = [];
  const large = [];
  for (let scan = 0; scan < SCANS; scan++) {
    small.push(await scanSmall());
    large.push(await scanLarge());
  }
  bench.report({
    name: "a scan's last key to its line, 20,000 products and 50 lines",
    value: percentile(large, 0.5),
    unit: "ms",
    reference: {
      name: `200 products and one line (each with a debounce of ${SCAN_DEBOUNCE_MS} ms)`,
      value: percentile(small, 0.5),
    },
    limit: 1.5,
  });
}

/** The memory of the window's own processes, with shared pages counted by their share. */
function memoryMiB(till: Till) {
  let kilobytes = 0;
  for (const pid of readdirSync("/proc").filter(Number)) {
    try {
      const read = (file: string) => readFileSync(`/proc/${pid}/${file}`, "utf8");
      const isOurs = read("environ").includes(till.home.path) && !read("comm").startsWith("WebKitWebDriver");
      if (isOurs) kilobytes += Number(read("smaps_rollup").match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
    } catch {
      // another user's process, or one that has ended
    }
  }
  return kilobytes / 1024;
}

async function startEmptyWindow(till: Till) {
  const started = performance.now();
  const window = spawn(builtProgram("bench/empty_window"), { env: till.environment, detached: true });
  await once(window.stdout, "data");
  const ms = performance.now() - started;
  await delay(SETTLE_MS);
  const memory = memoryMiB(till);
  process.kill(-(window.pid as number), "SIGKILL");
  return { ms, memory };
}

async function startTill(till: Till) {
  const ms = await elapsedMs(async () => (await till.start()).waitForText("POS Login"));
  await delay(SETTLE_MS);
  const memory = memoryMiB(till);
  await till.kill();
  return { ms, memory };
}

async function reportStart(bench: Bench) {
  const till = new Till(await bench.startCloud());
  bench.onFinished(() => till.dispose());
  const starts = [];
  for (let run = 0; run < STARTS; run++)
    starts.push({ till: await startTill(till), empty: await startEmptyWindow(till) });

  for (const [key, name, unit] of [
    ["ms", "start to the sign-in screen", "ms"],
    ["memory", "memory at the sign-in screen", "MiB"],
  ] as const) {
    const value = percentile(
      starts.map((start) => start.till[key]),
      0.5,
    );
    const empty = percentile(
      starts.map((start) => start.empty[key]),
      0.5,
    );
    bench.report({ name, value, unit, reference: { name: "a window on an empty page", value: empty } });
  }
}

export default async function (bench: Bench) {
  await reportStart(bench);
  await reportScan(bench);
}
