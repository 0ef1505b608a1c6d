import type { CounterOptions } from "../tests/support/counter";
import { openShift, type Shift } from "../tests/support/shift";
import type { Cloud } from "../tools/cloud/cloud";
import { type Bench, elapsedMs, percentile } from "./harness";

export const FIVE_LINES = { "RICE-5KG": 1, "SUGAR-1KG": 1, "SALT-800G": 1, "MILK-1L": 1, "SOAP-135G": 1 };

export async function startShift(bench: Bench, cloud: Cloud, register = 0, pc: CounterOptions = {}) {
  const counter = await bench.startCounter(cloud, pc);
  await counter.call("pos_device_id");
  await counter.signIn(cloud.users.cashier, true);
  await counter.call("pos_pull_catalog");
  return openShift(counter, { register });
}

/** From Complete Sale to its answer, for a cart of five lines, under the given number or a new one. */
export async function saleMs(shift: Shift, requestId?: string) {
  const input = await shift.checkout(FIVE_LINES, { requestId });
  const time = await elapsedMs(() => shift.counter.call("pos_complete_sale", { input }));
  await shift.save(await shift.record());
  return time;
}

/** For each shift. They take turns, so that a busy moment of the PC weighs on all alike. */
export async function medianSalesMs(...shifts: Shift[]) {
  const times: number[][] = shifts.map(() => []);
  for (let run = 0; run < 51; run++) {
    for (const [index, shift] of shifts.entries()) times[index].push(await saleMs(shift));
  }
  return times.map((series) => percentile(series, 0.5));
}
