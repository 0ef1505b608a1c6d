// Turns a built program into the files of a release: its installer, the installer's signature and the manifest.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { basename, join } from "node:path";
import type { MadeRelease } from "./dist";
import { moveInto } from "./files";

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

/** The archive is made in `folder`, which a later run removes if this one is killed. */
function archiveOf(program: string, folder: string) {
  const files = mkdtempSync(join(folder, ".archive-"));
  try {
    execFileSync("strip", ["-o", join(files, "brimvale-pos"), program]);
    copyFileSync(join(import.meta.dirname, "../../renderer/public/icon.svg"), join(files, "icon.svg"));
    return execFileSync("tar", ["-czf", "-", "brimvale-pos", "icon.svg"], { cwd: files, maxBuffer: 1 << 30 });
  } finally {
    rmSync(files, { recursive: true });
  }
}

/**
 * The installer of a build of `version`. A build made again with --replace takes the next number, so that the
 * update host serves the build before it whole until the new manifest replaces the old.
 */
export const installerName = (version: string, build = 1) =>
  `brimvale-pos-${version}-${TARGET}${build > 1 ? `-build${build}` : ""}.run`;

/** The installers of `version`, a released x.y.z, in `folder`, with the number of each build. */
export function installersIn(folder: string, version: string) {
  if (!existsSync(folder)) return [];
  const pattern = new RegExp(
    `^brimvale-pos-${version.replaceAll(".", "\\.")}-${TARGET}(?:-build(\\d+))?\\.run$`,
  );
  return readdirSync(folder).flatMap((name) => {
    const found = name.match(pattern);
    return found ? [{ name, build: Number(found[1] ?? 1) }] : [];
  });
}

/** The installer that a new build of `version` takes in `folder`. */
export function nextInstallerName(folder: string, version: string) {
  const builds = installersIn(folder, version).map(({ build }) => build);
  return installerName(version, builds.length ? Math.max(...builds) + 1 : 1);
}

/** One word of the shell, whatever it holds. */
const shellWord = (text: string) => `'${text.replaceAll("'", "'\\''")}'`;

/**
 * Counters that staged a release refuse another installer of the same version as "Release changed", and a new
 * build is never the same bytes, since the archive holds the time at which it was made.
 */
export function requireUnreleased(folder: string, version: string, replace: boolean) {
  const [installer] = installersIn(folder, version);
  if (replace || !installer) return;
  throw new Error(
    `${join(folder, installer.name)} exists already. Counters that downloaded it would refuse another build of ` +
      `${version} as "Release changed": raise the version in package.json, or give --replace to build ${version} ` +
      "again",
  );
}

/** Writes the installer, a script with the archive after its last line, to `folder`, and gives its path. */
export function writeInstaller(
  { program, version, applicationId }: Build,
  folder: string,
  name = installerName(version),
) {
  const script = readFileSync(join(import.meta.dirname, "installer.sh"), "utf8")
    .replace("@VERSION@", shellWord(version))
    .replace("@APPLICATION_ID@", shellWord(applicationId));
  const withArchiveLine = script.replace("@ARCHIVE_LINE@", String(script.split("\n").length));
  const file = join(folder, name);
  mkdirSync(folder, { recursive: true });
  const archive = archiveOf(program, folder);
  writeFileSync(file, Buffer.concat([Buffer.from(withArchiveLine), archive]), { mode: 0o755 });
  return file;
}

/** minisign asks for the key's password itself. Verifying catches a secret key of another pair. */
function sign(file: string, version: string, key: SigningKey) {
  const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${basename(file)}\tversion:${version}`;
  try {
    execFileSync("minisign", ["-S", "-s", key.secretFile, "-t", comment, "-m", file], { stdio: "inherit" });
  } catch {
    throw new Error(
      `minisign could not sign the installer with ${key.secretFile}: the password was wrong, or the file is no ` +
        "minisign secret key. Nothing was released; run the tool again",
    );
  }
  try {
    execFileSync("minisign", ["-V", "-q", "-p", key.publicFile, "-m", file], { stdio: "inherit" });
  } catch {
    throw new Error(
      `The installer signed with ${key.secretFile} does not verify with ${key.publicFile}: the two are not one ` +
        "key pair. Nothing was released",
    );
  }
  return readFileSync(`${file}.minisig`, "base64");
}

/** Makes and signs the release in `folder`, so that dist/ never holds an unsigned installer. */
export function makeRelease(build: Build, key: SigningKey, folder: string, name?: string): MadeRelease {
  const installer = writeInstaller(build, folder, name);
  const signature = sign(installer, build.version, key);
  const bytes = readFileSync(installer);
  const artifact = {
    url: `https://${build.updateHost}/pos-desktop/${basename(installer)}`,
    sizeBytes: bytes.length,
    sha256: createHash("sha256").update(bytes).digest("hex"),
    signature,
  };
  const release = { version: build.version, pub_date: new Date(), platforms: { [TARGET]: artifact } };
  const manifest = join(folder, "update.json");
  writeFileSync(manifest, `${JSON.stringify(release, null, 2)}\n`);
  return { version: build.version, installer, signature: `${installer}.minisig`, manifest };
}

/** Makes a release and moves its installer and then its manifest to `folder`, as an update host serves them. */
export function writeRelease(build: Build, key: SigningKey, folder: string) {
  const making = mkdtempSync(join(folder, ".making-"));
  try {
    const made = makeRelease(build, key, making);
    const installer = join(folder, basename(made.installer));
    moveInto(made.installer, installer, 0o755);
    moveInto(made.manifest, join(folder, "update.json"));
    return { installer };
  } finally {
    rmSync(making, { recursive: true });
  }
}
