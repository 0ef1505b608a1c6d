// The steps of ./make that need more than the shell:
//
//   main.ts settings SECRET_KEY [--replace] [-DSETTING=value ...]
//       prints the release's -D arguments, each ended by a NUL character
//   main.ts package BUILD_FOLDER SECRET_KEY PUBLIC_KEY [--replace] [-DSETTING=value ...]
//       writes the signed installer and the manifest, then, at the first release, the settings file
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { requireUnreleased, writeRelease } from "./package";
import { keepReleaseSettings, releaseSettings } from "./release-settings";
import { buildIn } from "./settings";

const DIST = "dist/pos-desktop";
/** Each release's manifest, which withdraws any later release when it is uploaded again. */
const MANIFESTS = "dist/manifests";

const withoutReplace = (args: string[]) => args.filter((arg) => arg !== "--replace");

function printSettings(secretFile: string, args: string[]) {
  const packageJson = JSON.parse(readFileSync(join(import.meta.dirname, "../../package.json"), "utf8"));
  requireUnreleased(DIST, packageJson.version, args.includes("--replace"));
  const settings = releaseSettings(secretFile, withoutReplace(args));
  process.stdout.write(settings.map((setting) => `${setting}\0`).join(""));
}

function writePackage(buildFolder: string, secretFile: string, publicFile: string, args: string[]) {
  releaseSettings(secretFile, withoutReplace(args));
  const build = buildIn(buildFolder);
  for (const name of readdirSync(buildFolder).filter((name) => name.startsWith(".making-")))
    rmSync(join(buildFolder, name), { recursive: true, force: true }); // left by a run that was killed
  const { installer, manifest } = writeRelease(build, { secretFile, publicFile }, DIST, buildFolder);
  keepReleaseSettings(secretFile, withoutReplace(args));
  mkdirSync(MANIFESTS, { recursive: true });
  const kept = join(MANIFESTS, `update-${build.version}.json`);
  copyFileSync(manifest, kept);
  console.log(
    `Upload to https://${build.updateHost}/pos-desktop/, in this order:\n  ${installer}\n  ${manifest}\n` +
      `${kept} keeps a copy of the manifest: uploaded as update.json, it withdraws any later release.`,
  );
}

const [step, ...args] = process.argv.slice(2);
try {
  if (step === "settings") printSettings(args[0], args.slice(1));
  else writePackage(args[0], args[1], args[2], args.slice(3));
} catch (error) {
  console.error(error instanceof Error ? error.message : error);
  process.exit(1);
}
