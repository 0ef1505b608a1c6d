// The steps of ./make that need more than the shell:
//
//   main.ts settings SECRET_KEY [-DSETTING=value ...]   prints the release's settings, one per line
//   main.ts package BUILD_FOLDER SECRET_KEY PUBLIC_KEY  writes the installer and the manifest
import { writeRelease } from "./package";
import { releaseSettings } from "./release-settings";
import { buildIn } from "./settings";

function writePackage(buildFolder: string, secretFile: string, publicFile: string) {
  const build = buildIn(buildFolder);
  const { installer, manifest } = writeRelease(build, { secretFile, publicFile }, "dist/pos-desktop");
  console.log(
    `Upload to https://${build.updateHost}/pos-desktop/, in this order:\n  ${installer}\n  ${manifest}`,
  );
}

const [step, ...args] = process.argv.slice(2);
try {
  if (step === "settings") console.log(releaseSettings(args[0], args.slice(1)).join("\n"));
  else writePackage(args[0], args[1], args[2]);
} catch (error) {
  console.error(error instanceof Error ? error.message : error);
  process.exit(1);
}
