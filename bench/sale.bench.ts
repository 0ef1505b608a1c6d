// A lone counter's sale, in a new shop and in a large and old one, and what that shop costs while it idles.
import { statSync } from "node:fs";
import type { Counter } from "../tests/support/counter";
import { replicaFile, waitForMesh } from "../tests/support/peers";
import type { Shift } from "../tests/support/shift";
import { waitFor } from "../tests/support/wait";
import type { Cloud } from "../tools/cloud/cloud";
import { type Bench, elapsedMs, peakMemoryMiB, percentile, runNative } from "./harness";
import { medianSalesMs, saleMs, startShift } from "./selling";
import { storeSales } from "./stored-sales";

const LARGE = 20_000;
const OLD = 200_000;
const START_UPS = 5;
const IDLE_REFRESHES = Number(process.env.BRIMVALE_BENCH_REFRESHES ?? 1000);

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

  const young = await ageShop(shift, 0, LARGE);
  const [newShopAgain, sale] = await medianSalesMs(small.shift, shift);
  bench.report({
    name: "five-line sale with 20,000 products and 20,000 earlier sales",
    value: sale,
    unit: "ms",
    reference: { name: "in a new shop", value: newShopAgain },
    limit: 2,
  });
  const youngShop = { ...young, sale, memory: peakMemoryMiB(counter) };
  bench.report({
    name: "its compaction",
    value: young.compactionMs,
    unit: "ms",
    reference: { name: "election time-out", value: 1500 },
  });

  const old = await ageShop(shift, LARGE, OLD);
  const [oldSale] = await medianSalesMs(shift);
  const oldShop = { ...old, sale: oldSale, memory: peakMemoryMiB(counter) };
  bench.report({
    name: "peak memory with 200,000 earlier sales",
    value: oldShop.memory,
    unit: "MiB",
    reference: budget,
    limit: 1,
  });
  const compared = (name: string, unit: string, figure: (shop: typeof oldShop) => number) =>
    bench.report({
      name: `${name} with 200,000 earlier sales`,
      value: figure(oldShop),
      unit,
      reference: { name: "with 20,000", value: figure(youngShop) },
      limit: 1.2,
    });
  compared("compressed snapshot", "MiB", (shop) => shop.snapshotBytes / 2 ** 20);
  compared("its compaction", "ms", (shop) => shop.compactionMs);
  compared("peak memory", "MiB", (shop) => shop.memory);
  compared("start-up to a confirmed sale", "ms", (shop) => shop.startUpMs);
  compared("five-line sale", "ms", (shop) => shop.sale);
}

/** Gives the stopped shop earlier sales up to `total`, and starts it until its first sale is confirmed, a few times. */
async function ageShop(shift: Shift, stored: number, total: number) {
  const { counter } = shift;
  await counter.kill();
  storeSales(counter, stored + 1, total);
  const snapshot = await runNative("earlier_sales", counter.home.databaseFile, `${total - stored}`);
  counter.options.speed = 1;
  const startUps = [];
  for (let start = 0; start < START_UPS; start++) {
    if (start > 0) await counter.kill();
    startUps.push(
      await elapsedMs(async () => {
        await counter.start();
        await saleMs(shift);
      }),
    );
  }
  return {
    snapshotBytes: snapshot.bytesAfter,
    compactionMs: snapshot.compactionMs,
    startUpMs: percentile(startUps, 0.5),
  };
}
