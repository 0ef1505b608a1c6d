// A lone counter's sale, in a new shop and in a large and old one, and what that shop costs while it idles.
import { statSync } from "node:fs";
import type { Counter } from "../tests/support/counter";
import { replicaFile, waitForMesh } from "../tests/support/peers";
import { waitFor } from "../tests/support/wait";
import type { Cloud } from "../tools/cloud/cloud";
import { type Bench, peakMemoryMiB, runNative } from "./harness";
import { medianSalesMs, startShift } from "./selling";
import { storeSales } from "./stored-sales";

const LARGE = 20_000;
const IDLE_REFRESHES = Number(process.env.BRIMVALE_BENCH_REFRESHES ?? 1000);
const SNAPSHOT_LIMIT = 16 << 20;

async function startSeededShift(bench: Bench, generatedProducts = 0) {
  const cloud = await bench.startCloud({ generatedProducts });
  const shift = await startShift(bench, cloud);
  await waitForMesh([shift.counter]);
  return { cloud, shift, counter: shift.counter };
}

async function measureIdling(bench: Bench, cloud: Cloud, counter: Counter) {
  const refreshes = () =>
    cloud.requestsTo("/merchant/desktop/inventory/refresh").filter(({ query }) => !query.has("cursor"))
      .length;
  const sizesAfter = async (count: number) => {
    const target = refreshes() + count;
    await waitFor("the refreshes", () => refreshes() >= target, 3_600_000);
    const files = [replicaFile(counter), `${replicaFile(counter)}-wal`];
    return {
      memory: peakMemoryMiB(counter),
      file: files.reduce((sum, file) => sum + statSync(file).size, 0) / 2 ** 20,
    };
  };
  counter.options.speed = 1000;
  await counter.restart();
  const [early, late] = [await sizesAfter(20), await sizesAfter(IDLE_REFRESHES)];
  const when = `after ${IDLE_REFRESHES} idle refreshes`;
  const growth = (name: string, value: number, before: number, limit: number) =>
    bench.report({
      name: `${name} ${when}`,
      value,
      unit: "MiB",
      reference: { name: "before", value: before },
      limit,
    });
  growth("peak memory", late.memory, early.memory, 1.15);
  growth("replica file", late.file, early.file, 1);
  return late.memory;
}

export default async function (bench: Bench) {
  const small = await startSeededShift(bench);
  const [newShop] = await medianSalesMs(small.shift);
  const write = {
    name: "bare durable write",
    value: await runNative("durable_write", small.counter.home.path),
  };
  bench.report({ name: "five-line sale", value: newShop, unit: "ms", reference: write, limit: 25 });

  const { cloud, shift, counter } = await startSeededShift(bench, LARGE);
  const peaks = [peakMemoryMiB(counter), await measureIdling(bench, cloud, counter)];
  const budget = { name: "budget", value: 150 };
  bench.report({
    name: "peak memory with 20,000 products",
    value: Math.max(...peaks),
    unit: "MiB",
    reference: budget,
    limit: 1,
  });

  await counter.kill();
  storeSales(counter, 1, LARGE);
  const snapshot = await runNative("earlier_sales", counter.home.databaseFile, `${LARGE}`);
  counter.options.speed = 1;
  await counter.start();
  const [young, old] = await medianSalesMs(small.shift, shift);
  bench.report({
    name: "five-line sale with 20,000 products and 20,000 earlier sales",
    value: old,
    unit: "ms",
    reference: { name: "in a new shop", value: young },
    limit: 2,
  });
  bench.report({
    name: "peak memory of that shop",
    value: peakMemoryMiB(counter),
    unit: "MiB",
    reference: budget,
  });
  bench.report({
    name: "its compaction",
    value: snapshot.compactionMs,
    unit: "ms",
    reference: { name: "election time-out", value: 1500 },
  });

  const bytesPerSale = (snapshot.bytesAfter - snapshot.bytesBefore) / LARGE;
  bench.report({
    name: "five-line sales at which its snapshot passes 16 MiB",
    value: (SNAPSHOT_LIMIT - snapshot.bytesBefore) / bytesPerSale,
    unit: "sales",
    reference: { name: "measured at", value: LARGE },
  });
}
