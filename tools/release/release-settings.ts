// The settings of a maker's releases: written beside the signing key at the first release, and read by every
// later one, so that no release can differ from the last in where it looks for the cloud and for updates.
import {
  closeSync,
  constants,
  fchmodSync,
  fchownSync,
  fstatSync,
  lstatSync,
  openSync,
  readFileSync,
  statSync,
} from "node:fs";
import { dirname, join } from "node:path";
import { replaceFile } from "./files";
import { JsonTextError, parseJson, RepeatedKeyError } from "./json";
import { hostPart, isHost, sameSetting, settingRefusal, valueRefusal } from "./setting-rules";

export const SETTINGS_FILE = "release-settings.json";

/** Each must be the maker's own: the program would reach no cloud, or find no update, or lose its secrets. */
const OWN = ["BRIMVALE_API_HOST", "BRIMVALE_UPDATE_HOST", "BRIMVALE_APPLICATION_ID"];
/** Settings that the release tool itself chooses. */
const CHOSEN_BY_THE_TOOL = ["BRIMVALE_UPDATE_PUBLIC_KEY", "BRIMVALE_SANITIZERS"];

type Settings = Record<string, string>;

/** The text settings of cmake/settings.cmake, with their built-in values. */
function builtInSettings(): Settings {
  const cmake = readFileSync(join(import.meta.dirname, "../../cmake/settings.cmake"), "utf8");
  const settings = [...cmake.matchAll(/^set\((BRIMVALE_\w+) "([^"]*)" CACHE STRING/gm)];
  return Object.fromEntries(
    settings.map(([, name, value]) => [name, value]).filter(([name]) => !CHOSEN_BY_THE_TOOL.includes(name)),
  );
}

function fail(text: string): never {
  throw new Error(text);
}

function settingsOnTheCommandLine(args: string[], known: Settings): Settings {
  const settings: Settings = {};
  for (const arg of args) {
    const [, name, value] = arg.match(/^-D(\w+)=(.*)$/s) ?? fail(`Not a setting: ${arg}`);
    if (!Object.hasOwn(known, name)) fail(`Not a setting of a release: ${name}`);
    if (Object.hasOwn(settings, name)) fail(`${name} is given twice with -D: give each setting once`);
    const refusal = valueRefusal(name, value, `give another with -D${name}=...`);
    if (refusal) fail(refusal);
    settings[name] = value;
  }
  return settings;
}

/**
 * The file, opened as itself: a symbolic link in its place is refused, since the tool makes the file its owner's
 * and must not make another file so.
 */
function openSettingsFile(file: string) {
  let descriptor: number;
  try {
    descriptor = openSync(file, constants.O_RDONLY | constants.O_NOFOLLOW);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === "ELOOP")
      fail(`${file} is a symbolic link: put the settings file itself beside the key, in the link's place`);
    fail(`${file} is not readable: ${error instanceof Error ? error.message : error}`);
  }
  if (fstatSync(descriptor).isFile()) return descriptor;
  closeSync(descriptor);
  fail(`${file} is not a file: put the settings file itself beside the key`);
}

function readJson(file: string, text: string): unknown {
  try {
    return parseJson(text);
  } catch (error) {
    if (error instanceof RepeatedKeyError)
      fail(
        `${file} names ${error.key} twice, at line ${error.first.line} and line ${error.again.line}: keep one`,
      );
    if (error instanceof JsonTextError) {
      const { line, column } = error.place;
      fail(`${file} is not valid JSON at line ${line}, column ${column}: ${error.reason}`);
    }
    throw error;
  }
}

function storedSettings(file: string, text: string, known: Settings): Settings {
  const stored = readJson(file, text);
  if (typeof stored !== "object" || stored === null || Array.isArray(stored))
    fail(`${file} must hold one object of settings`);
  for (const [name, value] of Object.entries(stored)) {
    if (!Object.hasOwn(known, name)) fail(`${file} names ${name}, which is not a setting of a release`);
    if (typeof value !== "string") fail(`${file} gives ${name} a value that is not text`);
    const refusal = valueRefusal(name, value, `change it in ${file}`);
    if (refusal) fail(refusal);
  }
  return stored as Settings;
}

/** A setting given again must be what the file holds; one that the file lacks is added there, by hand. */
function requireAsStored(fromCommandLine: Settings, stored: Settings, known: Settings, file: string) {
  for (const [name, value] of Object.entries(fromCommandLine)) {
    if (!Object.hasOwn(stored, name)) {
      if (value === known[name]) continue;
      fail(
        `${name} is not in ${file}, which every release of this key is built with. To build this and every ` +
          `later release with it, add ${JSON.stringify(name)}: ${JSON.stringify(value)} to that file`,
      );
    }
    if (!sameSetting(name, stored[name], value))
      fail(`${name} differs from ${file}, which every release of this key is built with; change it there`);
  }
}

function requireOwn(settings: Settings, known: Settings, remedy: (name: string) => string) {
  for (const name of OWN) {
    const value = settings[name] ?? known[name];
    if ((isHost(name) ? hostPart(value) : value).toLowerCase() === known[name].toLowerCase())
      fail(`${name} is still the placeholder "${value}": ${remedy(name)}`);
    if (value.trim() === "") fail(`${name} is empty: ${remedy(name)}`);
    const refusal = settingRefusal(name, value, remedy(name));
    if (refusal) fail(refusal);
  }
}

/** Host names are written, and built, in lower case; a file that holds one in capitals is read as it is. */
function lowerCaseHosts(settings: Settings): Settings {
  return Object.fromEntries(
    Object.entries(settings).map(([name, value]) => [name, isHost(name) ? value.toLowerCase() : value]),
  );
}

/** The tool runs as root, and the maker who edits the file may not: the file is the key's owner's. */
function ownerOf(secretFile: string) {
  if (process.getuid?.() !== 0) return undefined;
  const { uid, gid } = statSync(secretFile);
  return { uid, gid };
}

/** Like the key beside it, the file is its owner's alone; an earlier release wrote it readable by all. */
function keepPrivate(descriptor: number, secretFile: string) {
  if (fstatSync(descriptor).mode & 0o077) fchmodSync(descriptor, 0o600);
  const owner = ownerOf(secretFile);
  if (owner) fchownSync(descriptor, owner.uid, owner.gid);
}

interface Release {
  file: string;
  first: boolean;
  settings: Settings;
  /** The settings file that was read, while it is open. */
  descriptor?: number;
}

/** Only the first release lacks the file; a later one without it would be built with other settings. */
function isFirst(file: string, released: string[]) {
  if (lstatSync(file, { throwIfNoEntry: false })) return false; // a link, also to nothing, is refused by name
  if (released.length)
    fail(
      `${file} is missing, and ${released.join(", ")} shows that this is not the first release: put back the ` +
        "settings file that the releases before were built with",
    );
  return true;
}

function readRelease(secretFile: string, given: string[], released: string[]): Release {
  const known = builtInSettings();
  const file = join(dirname(secretFile), SETTINGS_FILE);
  const fromCommandLine = settingsOnTheCommandLine(given, known);
  const first = isFirst(file, released);
  const descriptor = first ? undefined : openSettingsFile(file);
  try {
    const stored =
      descriptor === undefined
        ? fromCommandLine
        : storedSettings(file, readFileSync(descriptor, "utf8"), known);
    if (!first) requireAsStored(fromCommandLine, stored, known, file);
    const settings = lowerCaseHosts(stored);
    requireOwn(settings, known, (name) =>
      first ? `give the maker's own with -D${name}=...` : `set the maker's own in ${file}`,
    );
    return { file, first, settings, descriptor };
  } catch (error) {
    if (descriptor !== undefined) closeSync(descriptor);
    throw error;
  }
}

/**
 * The -D arguments of the release that `secretFile` signs: those of the settings file beside the key, of which
 * none may differ; at the first release, `given`. `released` lists the manifests of the releases before, which a
 * first release has none of. Writes nothing but makes an earlier file private.
 */
export function releaseSettings(secretFile: string, given: string[], released: string[] = []): string[] {
  const { settings, descriptor } = readRelease(secretFile, given, released);
  if (descriptor !== undefined) {
    keepPrivate(descriptor, secretFile);
    closeSync(descriptor);
  }
  return Object.entries(settings).map(([name, value]) => `-D${name}=${value}`);
}

/**
 * Once the first release is signed, writes its settings beside the key, readable by the key's owner alone, so
 * that a refused password or a failed build leaves nothing that the corrected retry would have to match.
 */
export function keepReleaseSettings(secretFile: string, given: string[], released: string[] = []) {
  const { file, settings, descriptor } = readRelease(secretFile, given, released);
  if (descriptor !== undefined) return closeSync(descriptor);
  replaceFile(file, `${JSON.stringify(settings, null, 2)}\n`, 0o600, ownerOf(secretFile));
}
