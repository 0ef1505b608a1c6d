// The steps of ./make that need more than the shell:
//
//   main.ts settings SECRET_KEY [--replace] [-DSETTING=value ...]
//       prints the release's -D arguments, each ended by a NUL character
//   main.ts package BUILD_FOLDER SECRET_KEY PUBLIC_KEY [--replace] [-DSETTING=value ...]
//       writes the signed installer and the manifest, and, at the first release, the settings file
//
// Both run in the repository's root, and first finish what a killed run left in dist/.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  finishKilledRun,
  keptManifestOf,
  keptManifests,
  putInPlace,
  RELEASES,
  requireAboveReleased,
} from "./dist";
import { installersIn, makeRelease, nextInstallerName, requireUnreleased } from "./package";
import { keepReleaseSettings, releaseSettings } from "./release-settings";
import { buildIn } from "./settings";
import { versionRefusal } from "./version";

const withoutReplace = (args: string[]) => args.filter((arg) => arg !== "--replace");

/** Counters must take the version, and it must come after every release before it. */
function requireReleasable(version: unknown, replace: boolean) {
  const refusal = versionRefusal(version);
  if (refusal) throw new Error(refusal);
  requireAboveReleased(version as string, replace);
  requireUnreleased(RELEASES, version as string, replace);
}

function printSettings(secretFile: string, args: string[]) {
  const packageJson = JSON.parse(readFileSync("package.json", "utf8"));
  requireReleasable(packageJson.version, args.includes("--replace"));
  const settings = releaseSettings(secretFile, withoutReplace(args), keptManifests());
  process.stdout.write(settings.map((setting) => `${setting}\0`).join(""));
}

function writePackage(buildFolder: string, secretFile: string, publicFile: string, args: string[]) {
  for (const name of readdirSync(buildFolder).filter((name) => name.startsWith(".making-")))
    rmSync(join(buildFolder, name), { recursive: true, force: true }); // left by a run that was killed
  const released = keptManifests();
  releaseSettings(secretFile, withoutReplace(args), released);
  const build = buildIn(buildFolder);
  requireReleasable(build.version, args.includes("--replace"));
  const earlier = installersIn(RELEASES, build.version).flatMap(({ name }) => [name, `${name}.minisig`]);
  const name = nextInstallerName(RELEASES, build.version);
  const making = mkdtempSync(join(buildFolder, ".making-"));
  try {
    const made = makeRelease(build, { secretFile, publicFile }, making, name);
    putInPlace(made, earlier, () => keepReleaseSettings(secretFile, withoutReplace(args), released));
  } finally {
    rmSync(making, { recursive: true, force: true });
  }
  const installer = join(RELEASES, name);
  console.log(
    `Upload to https://${build.updateHost}/pos-desktop/, in this order:\n  ${installer}\n` +
      `  ${join(RELEASES, "update.json")}\n${keptManifestOf(build.version)} keeps a copy of the manifest: ` +
      "uploaded as update.json, it withdraws any later release.",
  );
  if (earlier.length)
    console.log(`Once update.json is uploaded, delete the build that it replaces: ${earlier.join(", ")}.`);
}

const [step, ...args] = process.argv.slice(2);
try {
  finishKilledRun();
  if (step === "settings") printSettings(args[0], args.slice(1));
  else writePackage(args[0], args[1], args[2], args.slice(3));
} catch (error) {
  console.error(error instanceof Error ? error.message : error);
  process.exit(1);
}
