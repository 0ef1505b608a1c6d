// dist/, where the tool leaves each release: the installer, its signature and the manifest in pos-desktop/, and a
// copy of the manifest in manifests/. A release is put there from dist/.release/, one rename a file, the manifest
// last: until then dist/ serves the previous release whole, and a later run takes back what a killed one had put
// in place. A --replace takes the previous build's files aside first, and a later run puts them back.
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
const PREVIOUS = "previous";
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
  /** The files put in place before the manifest, by their names in dist/.release/. */
  names: string[];
}

/** Where a file of the release goes; a name that is not one of a release's files goes nowhere. */
function targetOf(name: string) {
  if (basename(name) !== name || name.startsWith(".")) throw new Error(`${ASIDE} names no file of a release`);
  return join(/^update-.*\.json$/.test(name) ? MANIFESTS : RELEASES, name);
}

export const keptManifestOf = (version: string) => join(MANIFESTS, `update-${version}.json`);

/** Takes back what a killed run had put in place, or removes what it left once its release was out. */
export function finishKilledRun() {
  if (!lstatSync(ASIDE, { throwIfNoEntry: false })?.isDirectory()) return rmSync(ASIDE, { force: true });
  const planFile = join(ASIDE, PLAN);
  if (existsSync(planFile)) {
    const plan: Plan = JSON.parse(readFileSync(planFile, "utf8"));
    const served = join(RELEASES, MANIFEST);
    if (!existsSync(served) || readFileSync(served, "utf8") !== plan.manifest) takeBack(plan);
  }
  rmSync(ASIDE, { recursive: true, force: true });
}

/** Each step can be cut and done again. */
function takeBack({ names }: Plan) {
  for (const name of names) {
    const target = targetOf(name);
    if (!existsSync(join(ASIDE, name))) rmSync(target, { force: true });
    const previous = join(ASIDE, PREVIOUS, name);
    if (lstatSync(previous, { throwIfNoEntry: false })) renameSync(previous, target);
  }
  rmSync(join(ASIDE, PLAN));
}

/** Puts the release in place, and calls `beforeItIsOut` once all but its manifest is. */
export function putInPlace(release: MadeRelease, beforeItIsOut: () => void) {
  finishKilledRun();
  mkdirSync(join(ASIDE, PREVIOUS), { recursive: true });
  mkdirSync(RELEASES, { recursive: true });
  mkdirSync(MANIFESTS, { recursive: true });
  const manifest = readFileSync(release.manifest, "utf8");
  const kept = keptManifestOf(release.version);
  const names = [basename(release.installer), basename(release.signature), basename(kept)];
  moveInto(release.installer, join(ASIDE, names[0]), 0o755);
  moveInto(release.signature, join(ASIDE, names[1]));
  replaceFile(join(ASIDE, names[2]), manifest);
  moveInto(release.manifest, join(ASIDE, MANIFEST));
  replaceFile(join(ASIDE, PLAN), JSON.stringify({ manifest, names } satisfies Plan));

  for (const name of names)
    if (lstatSync(targetOf(name), { throwIfNoEntry: false }))
      renameSync(targetOf(name), join(ASIDE, PREVIOUS, name));
  for (const name of names) renameSync(join(ASIDE, name), targetOf(name));
  syncFolder(MANIFESTS);
  beforeItIsOut();
  renameSync(join(ASIDE, MANIFEST), join(RELEASES, MANIFEST));
  syncFolder(RELEASES);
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

/**
 * Counters take only a version above the one they run, and uploading a release's manifest withdraws every later
 * release; so a version must be above every release kept in dist/manifests/, or, with --replace, equal to the
 * last.
 */
export function requireAboveReleased(version: string, replace: boolean) {
  const wanted = parseVersion(version);
  if (!wanted || !existsSync(MANIFESTS)) return;
  const kept = readdirSync(MANIFESTS)
    .filter((name) => /^update-.*\.json$/.test(name) && lstatSync(join(MANIFESTS, name)).isFile()) // as kept here
    .map((name) => keptVersionIn(join(MANIFESTS, name)))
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
