// Turns a built program into the two files of a release: its installer and the signed manifest.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";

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

/** Writes the installer, a script with the archive after its last line, and gives its path. */
export function writeInstaller({ program, version, applicationId }: Build, folder: string) {
  const template = readFileSync(join(import.meta.dirname, "installer.sh"), "utf8");
  const script = template
    .replaceAll("@VERSION@", version)
    .replaceAll("@APPLICATION_ID@", applicationId)
    .replace("@ARCHIVE_LINE@", String(template.split("\n").length));
  const file = join(folder, `brimvale-pos-${version}-${TARGET}.run`);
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

/** Writes what the update host must serve under /pos-desktop/, and gives the two paths. */
export function writeRelease(build: Build, key: SigningKey, folder: string) {
  const installer = writeInstaller(build, folder);
  const bytes = readFileSync(installer);
  const artifact = {
    url: `https://${build.updateHost}/pos-desktop/${basename(installer)}`,
    sizeBytes: bytes.length,
    sha256: createHash("sha256").update(bytes).digest("hex"),
    signature: sign(installer, build.version, key),
  };
  const release = { version: build.version, pub_date: new Date(), platforms: { [TARGET]: artifact } };
  const manifest = join(folder, "update.json");
  writeFileSync(manifest, `${JSON.stringify(release, null, 2)}\n`);
  return { installer, manifest };
}
