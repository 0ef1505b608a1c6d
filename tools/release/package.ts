// Turns a built program into the two files of a release: its installer and the signed manifest.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  renameSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";

const TARGET = "linux-x86_64";

/** A built program, and the settings that it was built with. */
export interface Build {
  program: string;
  version: string;
  applicationId: string;
  updateHost: string;
}

/** The maker's minisign key files. */
export interface SigningKey {
  secretFile: string;
  publicFile: string;
}

function archiveOf(program: string) {
  const folder = mkdtempSync(join(tmpdir(), "brimvale-release-"));
  try {
    execFileSync("strip", ["-o", join(folder, "brimvale-pos"), program]);
    copyFileSync(join(import.meta.dirname, "../../renderer/public/icon.svg"), join(folder, "icon.svg"));
    return execFileSync("tar", ["-czf", "-", "brimvale-pos", "icon.svg"], {
      cwd: folder,
      maxBuffer: 1 << 30,
    });
  } finally {
    rmSync(folder, { recursive: true });
  }
}

const installerIn = (folder: string, version: string) =>
  join(folder, `brimvale-pos-${version}-${TARGET}.run`);

/**
 * Counters that staged a release refuse another installer of the same version as "Release changed", and a new
 * build is never the same bytes, since the archive holds the time at which it was made.
 */
export function requireUnreleased(folder: string, version: string, replace: boolean) {
  const installer = installerIn(folder, version);
  if (replace || !existsSync(installer)) return;
  throw new Error(
    `${installer} exists already. Counters that downloaded it would refuse another build of ${version} ` +
      `as "Release changed": raise the version in package.json, or give --replace to build ${version} again`,
  );
}

/** Writes the installer, a script with the archive after its last line, and gives its path. */
export function writeInstaller({ program, version, applicationId }: Build, folder: string) {
  const template = readFileSync(join(import.meta.dirname, "installer.sh"), "utf8");
  const script = template
    .replaceAll("@VERSION@", version)
    .replaceAll("@APPLICATION_ID@", applicationId)
    .replace("@ARCHIVE_LINE@", String(template.split("\n").length));
  const file = installerIn(folder, version);
  mkdirSync(folder, { recursive: true });
  writeFileSync(file, Buffer.concat([Buffer.from(script), archiveOf(program)]), { mode: 0o755 });
  return file;
}

/** minisign asks for the key's password itself. Verifying catches a secret key of another pair. */
function sign(file: string, version: string, key: SigningKey) {
  const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${basename(file)}\tversion:${version}`;
  execFileSync("minisign", ["-S", "-s", key.secretFile, "-t", comment, "-m", file], { stdio: "inherit" });
  execFileSync("minisign", ["-V", "-q", "-p", key.publicFile, "-m", file], { stdio: "inherit" });
  return readFileSync(`${file}.minisig`, "base64");
}

/** A rename that also crosses file systems; the copy is made beside the target and then renamed. */
function moveInto(file: string, target: string) {
  try {
    renameSync(file, target);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== "EXDEV") throw error;
    const copy = join(dirname(target), `.${basename(target)}.part`);
    copyFileSync(file, copy);
    renameSync(copy, target);
  }
}

/**
 * Writes what the update host must serve under /pos-desktop/ to `folder`, and gives the two paths. The
 * installer is made and signed in `workFolder`, so that `folder` never holds an unsigned one, not even when
 * the tool is killed while it signs.
 */
export function writeRelease(build: Build, key: SigningKey, folder: string, workFolder = tmpdir()) {
  const making = mkdtempSync(join(workFolder, ".making-"));
  const installer = installerIn(folder, build.version);
  const manifest = join(folder, "update.json");
  try {
    const made = writeInstaller(build, making);
    const signature = sign(made, build.version, key);
    const bytes = readFileSync(made);
    const artifact = {
      url: `https://${build.updateHost}/pos-desktop/${basename(installer)}`,
      sizeBytes: bytes.length,
      sha256: createHash("sha256").update(bytes).digest("hex"),
      signature,
    };
    const release = { version: build.version, pub_date: new Date(), platforms: { [TARGET]: artifact } };
    writeFileSync(join(making, "update.json"), `${JSON.stringify(release, null, 2)}\n`);
    mkdirSync(folder, { recursive: true });
    moveInto(`${made}.minisig`, `${installer}.minisig`);
    moveInto(made, installer);
    moveInto(join(making, "update.json"), manifest);
  } finally {
    rmSync(making, { recursive: true, force: true });
  }
  return { installer, manifest };
}
