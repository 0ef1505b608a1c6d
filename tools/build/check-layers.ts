// Fails when a folder of src/ includes one that lies above it. The order is POS_LAYERS in CMakeLists.txt.
import { readdirSync, readFileSync } from "node:fs";

const layers =
  readFileSync("CMakeLists.txt", "utf8")
    .match(/set\(POS_LAYERS([^)]*)\)/)?.[1]
    .match(/\w+/g) ?? [];
const heightOf = (path: string) => layers.findIndex((layer) => path.startsWith(`${layer}/`));

for (const file of readdirSync("src", { recursive: true, encoding: "utf8" })) {
  if (!/\.(h|cpp)$/.test(file)) continue;
  for (const [, header] of readFileSync(`src/${file}`, "utf8").matchAll(/^#include "(.+)"/gm)) {
    if (heightOf(header) <= heightOf(file)) continue;
    console.error(`src/${file} includes ${header}, which lies in a higher layer`);
    process.exitCode = 1;
  }
}
