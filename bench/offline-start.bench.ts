// How long a counter that did not go back waits for its first sale when it starts beside a switched-off
// counter of a shop of two, and so bills offline; and the same for a counter put back from a copy of its data
// folder, which takes the cloud's stock first.
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { waitForMesh } from "../tests/support/peers";
import { type Bench, elapsedMs } from "./harness";
import { saleMs, startShift } from "./selling";

export default async function (bench: Bench) {
  const cloud = await bench.startCloud();
  const shifts = [];
  for (const register of [0, 1]) shifts.push(await startShift(bench, cloud, register));
  await waitForMesh(shifts.map(({ counter }) => counter));
  const [first, second] = shifts;
  const reference = { name: "a sale through the leader", value: await saleMs(first) };
  await second.counter.stop();

  await first.counter.stop();
  const copy = join(mkdtempSync(join(tmpdir(), "brimvale-bench-")), "data");
  bench.onFinished(() => rmSync(copy, { recursive: true, force: true }));
  cpSync(first.counter.home.dataFolder, copy, { recursive: true });
  await first.counter.start();
  const offline = await elapsedMs(() => saleMs(first));
  bench.report({
    name: "first sale, billed offline, after a start beside a counter switched off",
    value: offline,
    unit: "ms",
    reference,
  });

  await first.counter.stop();
  rmSync(first.counter.home.dataFolder, { recursive: true, force: true });
  cpSync(copy, first.counter.home.dataFolder, { recursive: true });
  await first.counter.start();
  const putBackMs = await elapsedMs(() => saleMs(first));
  bench.report({
    name: "the same at a counter put back from a copy of its data folder",
    value: putBackMs,
    unit: "ms",
    reference: { name: "at a counter that did not go back", value: offline },
  });
}
