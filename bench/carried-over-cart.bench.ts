// How long the first sale of a cart that a lone counter held as it started waits for the cloud to hear the
// cart's activity, against a sale of a cart begun since: with the cloud answering, slow, and out of reach.
import { setTimeout } from "node:timers/promises";
import type { FaultPlan } from "../tools/cloud/faults";
import type { Bench } from "./harness";
import { FIVE_LINES, saleMs, startShift } from "./selling";

const CLOUDS: [string, FaultPlan | undefined][] = [
  ["answering", undefined],
  ["answering after 5 s", { delayMs: 5000, times: Infinity }],
  ["out of reach", { drop: true, times: Infinity }],
];

export default async function (bench: Bench) {
  const cloud = await bench.startCloud();
  const shift = await startShift(bench, cloud);
  const { counter } = shift;
  // Each the first sale after a start, once the counter has listened for others as a lone counter does first
  // (about 2.5 s), so that only the wait for the cloud shows.
  const firstSaleMs = async (plan: FaultPlan | undefined, carried: boolean) => {
    await shift.scan(FIVE_LINES);
    await shift.waitForActivity();
    await counter.stop();
    const fault = plan && cloud.fault("/", plan);
    await counter.start();
    await counter.call("pos_activity_recover");
    await setTimeout(4000);
    const { attemptId } = (await shift.record()).currentSale;
    const time = await saleMs(shift, carried ? attemptId : undefined);
    fault?.clear();
    await shift.waitForActivity();
    return time;
  };
  const rows = [];
  for (const [name, plan] of CLOUDS)
    rows.push([name, await firstSaleMs(plan, true), await firstSaleMs(plan, false)]);
  bench.table(
    "first sale after a start, in ms",
    ["cloud", "cart held at the start", "cart begun since"],
    rows,
  );
}
