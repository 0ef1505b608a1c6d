import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Counter } from "../tests/support/counter";
import type { Cloud } from "../tools/cloud/cloud";
import { type Bench, elapsedMs, medianMs, peakMemoryMiB, runNative } from "./harness";

function copyOfDatabase(counter: Counter, name: string) {
  const file = join(counter.home.path, `${name}.sqlite3`);
  counter.query(`VACUUM INTO '${file}'`);
  return file;
}

/** Writes the rows to files in the pages in which the cloud sends them. */
function writePages(counter: Counter, key: string, table: object, pageSize: number) {
  const rows = Object.values(table);
  return Array.from({ length: Math.ceil(rows.length / pageSize) }, (_, page) => {
    const file = join(counter.home.path, `${key}-${page}.json`);
    writeFileSync(file, JSON.stringify({ [key]: rows.slice(page * pageSize, (page + 1) * pageSize) }));
    return file;
  });
}

async function pulledShop(bench: Bench, generatedProducts: number) {
  const cloud = await bench.startCloud({ generatedProducts });
  const counter = await bench.startCounter(cloud);
  await counter.signIn(cloud.users.cashier);
  const emptyDatabase = copyOfDatabase(counter, "empty");
  const pullMs = await elapsedMs(() => counter.call("pos_pull_catalog"));
  return { cloud, counter, emptyDatabase, pullMs, memoryMiB: peakMemoryMiB(counter) };
}

function barcodeLookupMs({ cloud, counter }: { cloud: Cloud; counter: Counter }) {
  const barcodes = Object.values(cloud.state.products).map(({ barcode }) => barcode);
  return medianMs(300, (run) =>
    counter.call("pos_search_products", { query: barcodes[(run * 7919) % barcodes.length] }),
  );
}

export default async function run(bench: Bench) {
  const small = await pulledShop(bench, 1000);
  const large = await pulledShop(bench, 100_000);

  const pages = [
    ...writePages(large.counter, "products", large.cloud.state.products, 1000),
    ...writePages(large.counter, "inventory", large.cloud.state.stock, 2500),
  ];
  const loadMs = await runNative("catalog_reference", "load", large.emptyDatabase, ...pages);
  bench.report({
    name: "Pulling 100,000 products",
    value: large.pullMs,
    unit: "ms",
    reference: { name: "parsing the pages and inserting the rows", value: loadMs },
    limit: 3,
  });
  bench.report({
    name: "Peak memory after that pull",
    value: large.memoryMiB,
    unit: "MiB",
    reference: { name: "after a pull of one page", value: small.memoryMiB },
    limit: 1.5,
  });

  bench.report({
    name: "Barcode lookup among 100,000 products",
    value: await barcodeLookupMs(large),
    unit: "ms",
    reference: { name: "among 1,000", value: await barcodeLookupMs(small) },
    limit: 2,
  });

  const miss = await runNative(
    "catalog_reference",
    "search",
    copyOfDatabase(large.counter, "full"),
    "no such thing",
  );
  bench.report({
    name: "A search that matches none of 100,000 products",
    value: miss.indexedMs,
    unit: "ms",
    reference: { name: "without the search indexes", value: miss.plainMs },
    limit: 0.25,
  });
}
