// Writes the built page as a C++ source, each file compressed with Brotli.
// Usage: embed-page.ts <page folder> <output.cpp>
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [folder, output] = process.argv.slice(2);

function entry(file: string) {
  const bytes = readFileSync(file);
  const stored = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 9 } });
  const literal = stored.toString("hex").replace(/../g, "\\x$&");
  return `  {${JSON.stringify(`/${relative(folder, file)}`)}, ${bytes.length}, {"${literal}", ${stored.length}}},`;
}

const files = readdirSync(folder, { recursive: true, withFileTypes: true })
  .filter((item) => item.isFile())
  .map((item) => join(item.parentPath, item.name))
  .sort();

writeFileSync(
  output,
  `#include "shell/page_files.h"
namespace pos::shell {
static const EmbeddedFile kFiles[] = {
${files.map(entry).join("\n")}
};
const std::span<const EmbeddedFile> kEmbeddedFiles = kFiles;
}
`,
);
