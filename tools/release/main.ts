// The last step of ./make: main.ts BUILD_FOLDER SECRET_KEY PUBLIC_KEY
import { writeRelease } from "./package";
import { buildIn } from "./settings";

const [buildFolder, secretFile, publicFile] = process.argv.slice(2);
const build = buildIn(buildFolder);
const { installer, manifest } = writeRelease(build, { secretFile, publicFile }, "dist/pos-desktop");
console.log(
  `Upload to https://${build.updateHost}/pos-desktop/, in this order:\n  ${installer}\n  ${manifest}`,
);
