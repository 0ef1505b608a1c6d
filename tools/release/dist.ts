// dist/, where the tool leaves each release: the installer, its signature and the manifest in pos-desktop/, and a
// copy of the manifest in manifests/. A release goes out when its manifest takes the name update.json. Before
// that, only files of names that nothing served had are put in place, so dist/ serves the previous release whole;
// after it, the copy in manifests/ is written and an earlier build of the same version removed. A later run
// takes back what a killed run had put in place before its manifest, and finishes what it left after it.
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync } from "node:fs";
import { basename, join } from "node:path";
import { moveInto, replaceFile, syncFolder } from "./files";
import { parseJson, RepeatedKeyError } from "./json";
import { compareVersions, parseVersion, type Version } from "./version";

export const RELEASES = "dist/pos-desktop";
/** Each release's manifest, which withdraws any later release when it is uploaded again. */
export const MANIFESTS = "dist/manifests";
const ASIDE = "dist/.release";
const PLAN = "plan.json";
const MANIFEST = "update.json";

/** A release made and signed outside dist/. */
export interface MadeRelease {
  version: string;
  installer: string;
  signature: string;
  manifest: string;
}

interface Plan {
  /** What update.json holds once the release is out. */
  manifest: string;
  /** The files of RELEASES put in place before the manifest, under names that no file had. */
  placed: string[];
  /** The copy of the manifest in MANIFESTS, written once the release is out. */
  kept: string;
  /** The files of an earlier build of the version, removed once the release is out. */
  retired: string[];
}

/** A name of a file of a release; anything else in a plan is no plan that this tool wrote. */
function fileName(name: string) {
  if (basename(name) !== name || name.startsWith(".")) throw new Error(`${ASIDE} names no file of a release`);
  return name;
}

export const keptManifestOf = (version: string) => join(MANIFESTS, `update-${version}.json`);

/**
 * The tool writes in dist/'s folders, and so refuses a link in their place, which it would write through. A link
 * in place of dist/ itself is the maker's choice of where releases are kept.
 */
export function requireOwnFolders() {
  for (const folder of [RELEASES, MANIFESTS]) {
    const found = lstatSync(folder, { throwIfNoEntry: false });
    if (found?.isSymbolicLink())
      throw new Error(
        `${folder} is a symbolic link: the tool writes in it, so put a folder in the link's place`,
      );
    if (found && !found.isDirectory()) throw new Error(`${folder} is not a folder: move it out of the way`);
  }
}

/** Takes back what a killed run had put in place before its release was out, or finishes what it left after. */
export function finishKilledRun() {
  requireOwnFolders();
  if (!lstatSync(ASIDE, { throwIfNoEntry: false })?.isDirectory()) return rmSync(ASIDE, { force: true });
  const planFile = join(ASIDE, PLAN);
  if (existsSync(planFile)) {
    const plan: Plan = JSON.parse(readFileSync(planFile, "utf8"));
    const served = join(RELEASES, MANIFEST);
    if (existsSync(served) && readFileSync(served, "utf8") === plan.manifest) finishRelease(plan);
    else for (const name of plan.placed) rmSync(join(RELEASES, fileName(name)), { force: true });
  }
  rmSync(ASIDE, { recursive: true, force: true });
}

/** What follows the manifest. Each step can be cut and done again. */
function finishRelease({ manifest, kept, retired }: Plan) {
  replaceFile(join(MANIFESTS, fileName(kept)), manifest);
  for (const name of retired) rmSync(join(RELEASES, fileName(name)), { force: true });
  syncFolder(RELEASES);
}

/**
 * Puts the release in place, and calls `beforeItIsOut` once all but its manifest is. `retired` names the files of
 * the build of this version that dist/ serves, which the release replaces.
 */
export function putInPlace(release: MadeRelease, retired: string[], beforeItIsOut: () => void) {
  finishKilledRun();
  mkdirSync(ASIDE, { recursive: true });
  mkdirSync(RELEASES, { recursive: true });
  mkdirSync(MANIFESTS, { recursive: true });
  const manifest = readFileSync(release.manifest, "utf8");
  const placed = [basename(release.installer), basename(release.signature)];
  for (const name of placed)
    if (lstatSync(join(RELEASES, name), { throwIfNoEntry: false }))
      throw new Error(`${join(RELEASES, name)} exists already: nothing was released`);
  moveInto(release.installer, join(ASIDE, placed[0]), 0o755);
  moveInto(release.signature, join(ASIDE, placed[1]));
  moveInto(release.manifest, join(ASIDE, MANIFEST));
  const plan: Plan = { manifest, placed, kept: basename(keptManifestOf(release.version)), retired };
  replaceFile(join(ASIDE, PLAN), JSON.stringify(plan));

  for (const name of placed) renameSync(join(ASIDE, name), join(RELEASES, name));
  syncFolder(RELEASES);
  beforeItIsOut();
  renameSync(join(ASIDE, MANIFEST), join(RELEASES, MANIFEST));
  syncFolder(RELEASES);
  finishRelease(plan);
  rmSync(ASIDE, { recursive: true, force: true });
}

interface KeptRelease {
  version: Version;
  text: string;
  file: string;
}

function keptVersionIn(file: string): KeptRelease {
  let manifest: unknown;
  try {
    manifest = parseJson(readFileSync(file, "utf8"));
  } catch (error) {
    if (error instanceof RepeatedKeyError)
      throw new Error(`${file} gives ${error.key} twice: it is no manifest that this tool wrote`);
    throw new Error(`${file} is not a manifest: ${error instanceof Error ? error.message : error}`);
  }
  const text = (manifest as { version?: unknown } | null)?.version;
  const version = typeof text === "string" ? parseVersion(text) : undefined;
  if (!version || typeof text !== "string") throw new Error(`${file} names no version that counters take`);
  return { version, text, file };
}

/** The copies of every release's manifest. The tool wrote each as a file, so a link or a folder is refused. */
export function keptManifests() {
  if (!existsSync(MANIFESTS)) return [];
  const files = readdirSync(MANIFESTS)
    .filter((name) => /^update-.*\.json$/.test(name))
    .map((name) => join(MANIFESTS, name));
  for (const file of files) {
    const found = lstatSync(file);
    if (found.isSymbolicLink())
      throw new Error(`${file} is a symbolic link: put the copy of the manifest itself in the link's place`);
    if (!found.isFile()) throw new Error(`${file} is not a file: it is no manifest that this tool wrote`);
  }
  return files;
}

/**
 * Counters take only a version above the one they run, and uploading a release's manifest withdraws every later
 * release; so a version must be above every release kept in dist/manifests/, or, with --replace, equal to the
 * last.
 */
export function requireAboveReleased(version: string, replace: boolean) {
  const wanted = parseVersion(version);
  if (!wanted) return;
  const kept = keptManifests()
    .map(keptVersionIn)
    .sort((a, b) => compareVersions(b.version, a.version));
  const last = kept[0];
  if (!last) return;
  const order = compareVersions(wanted, last.version);
  if (order > 0 || (order === 0 && replace)) return;
  if (order === 0)
    throw new Error(
      `${version} was released before (${last.file}). Counters that downloaded it would refuse another build of ` +
        `${version} as "Release changed": raise the version in package.json, or give --replace to build ` +
        `${version} again`,
    );
  throw new Error(
    `${version} is below ${last.text}, released before (${last.file}): counters that run ${last.text} would never ` +
      `take it, and uploading its manifest would withdraw ${last.text}. Raise the version in package.json above ` +
      `${last.text}`,
  );
}
