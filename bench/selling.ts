import { openShift, type Shift } from "../tests/support/shift";
import type { Cloud } from "../tools/cloud/cloud";
import { type Bench, elapsedMs, percentile } from "./harness";

const FIVE_LINES = { "RICE-5KG": 1, "SUGAR-1KG": 1, "SALT-800G": 1, "MILK-1L": 1, "SOAP-135G": 1 };

export async function startShift(bench: Bench, cloud: Cloud, register = 0) {
  const counter = await bench.startCounter(cloud);
  await counter.call("pos_device_id");
  await counter.signIn(cloud.users.cashier, true);
  await counter.call("pos_pull_catalog");
  return openShift(counter, { register });
}

/** From Complete Sale to its answer, for a cart of five lines. */
export async function saleMs(shift: Shift) {
  const input = await shift.checkout(FIVE_LINES);
  const time = await elapsedMs(() => shift.counter.call("pos_complete_sale", { input }));
  await shift.save(await shift.record());
  return time;
}

export async function medianSaleMs(shift: Shift) {
  const times = [];
  for (let run = 0; run < 51; run++) times.push(await saleMs(shift));
  return percentile(times, 0.5);
}
