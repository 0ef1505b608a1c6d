// The steps of ./make that need more than the shell:
//
//   main.ts settings SECRET_KEY [--replace] [-DSETTING=value ...]   prints the release's settings, one per line
//   main.ts package BUILD_FOLDER SECRET_KEY PUBLIC_KEY              writes the installer and the manifest
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { requireUnreleased, writeRelease } from "./package";
import { releaseSettings } from "./release-settings";
import { buildIn } from "./settings";

const DIST = "dist/pos-desktop";

function printSettings(secretFile: string, args: string[]) {
  const packageJson = JSON.parse(readFileSync(join(import.meta.dirname, "../../package.json"), "utf8"));
  requireUnreleased(DIST, packageJson.version, args.includes("--replace"));
  const settings = releaseSettings(
    secretFile,
    args.filter((arg) => arg !== "--replace"),
  );
  console.log(settings.join("\n"));
}

function writePackage(buildFolder: string, secretFile: string, publicFile: string) {
  const build = buildIn(buildFolder);
  const { installer, manifest } = writeRelease(build, { secretFile, publicFile }, DIST);
  console.log(
    `Upload to https://${build.updateHost}/pos-desktop/, in this order:\n  ${installer}\n  ${manifest}`,
  );
}

const [step, ...args] = process.argv.slice(2);
try {
  if (step === "settings") printSettings(args[0], args.slice(1));
  else writePackage(args[0], args[1], args[2]);
} catch (error) {
  console.error(error instanceof Error ? error.message : error);
  process.exit(1);
}
