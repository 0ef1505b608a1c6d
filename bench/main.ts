// Runs every benchmark file, or those whose name holds the first argument. Ends with 1 if a limit is missed.
import { readdirSync } from "node:fs";
import { Bench } from "./harness";

const SUFFIX = ".bench.ts";
const filter = process.argv[2] ?? "";
const files = readdirSync(import.meta.dirname).filter((file) => file.endsWith(SUFFIX));
const areas = files.map((file) => file.replace(SUFFIX, "")).sort();
const chosen = areas.filter((area) => area.includes(filter));

if (chosen.length === 0) {
  console.error(`No benchmark is named like "${filter}". There are: ${areas.join(", ")}.`);
  process.exit(2);
}

const bench = new Bench();
for (const area of chosen) {
  console.log(area);
  const { default: run } = await import(`./${area}${SUFFIX}`);
  try {
    await run(bench);
  } finally {
    await bench.finish();
  }
}
process.exitCode = bench.missedLimits > 0 ? 1 : 0;
