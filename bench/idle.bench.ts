// A counter at which nothing happens, with its register open, leaves the PC alone.
import { readdirSync, readFileSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import { Cashier } from "../tests/support/cashier";
import type { Home } from "../tests/support/home";
import { waitForMesh } from "../tests/support/peers";
import { openShift } from "../tests/support/shift";
import { Till } from "../tests/support/till";
import type { Bench } from "./harness";

const PRODUCTS = 20_000;
const SETTLING_SECONDS = 10;
/** Two rounds of the slowest background job, the stock refresh. */
const MEASURED_SECONDS = 96;
const TICKS_PER_SECOND = 100;

function ticksOf(pid: string, home: Home) {
  try {
    if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home.path}`)) return 0;
    const [userTicks, systemTicks] = readFileSync(`/proc/${pid}/stat`, "utf8")
      .split(") ")[1]
      .split(" ")
      .slice(11);
    return Number(userTicks) + Number(systemTicks);
  } catch {
    return 0; // not a process, or one that has just ended
  }
}

/** The processor time so far of all that runs in this home: the program and its web view's processes. */
const secondsUsedIn = (home: Home) =>
  readdirSync("/proc").reduce((ticks, pid) => ticks + ticksOf(pid, home), 0) / TICKS_PER_SECOND;

async function openCounters(bench: Bench, count: number) {
  const cloud = await bench.startCloud({ generatedProducts: PRODUCTS });
  const counters = [];
  for (let register = 0; register < count; register++) {
    const counter = await bench.startCounter(cloud);
    await counter.call("pos_device_id");
    await counter.signIn(cloud.users.cashier, true);
    await counter.call("pos_pull_catalog");
    await openShift(counter, { register });
    counters.push(counter);
  }
  await waitForMesh(counters);
  return counters.map(({ home }) => home);
}

async function openWindow(bench: Bench) {
  const cloud = await bench.startCloud({ generatedProducts: PRODUCTS });
  const till = new Till(cloud);
  bench.onFinished(() => till.dispose());
  await new Cashier(await till.start(), cloud).startShift();
  return [till.home];
}

export default async function (bench: Bench) {
  const shops = Object.entries({
    "a lone counter's core": await openCounters(bench, 1),
    "the busiest core of three counters": await openCounters(bench, 3),
    "a lone counter with its window": await openWindow(bench),
  });
  await delay(SETTLING_SECONDS * 1000);
  const before = shops.map(([, homes]) => homes.map(secondsUsedIn));
  await delay(MEASURED_SECONDS * 1000);
  for (const [shop, [name, homes]] of shops.entries()) {
    const seconds = Math.max(...homes.map((home, index) => secondsUsedIn(home) - before[shop][index]));
    bench.report({
      name: `${name}, idle with 20,000 products`,
      value: (100 * seconds) / MEASURED_SECONDS,
      unit: "%",
      reference: { name: "one processor core", value: 100 },
      limit: 0.02,
    });
  }
}
