// The settings of a maker's releases: written beside the signing key at the first release, and read by every
// later one, so that no release can differ from the last in where it looks for the cloud and for updates.
import { chmodSync, chownSync, existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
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
    if (!(name in known)) fail(`Not a setting of a release: ${name}`);
    const refusal = valueRefusal(name, value, `give another with -D${name}=...`);
    if (refusal) fail(refusal);
    settings[name] = value;
  }
  return settings;
}

/** Where JSON.parse stopped, as the line and column that an editor shows. */
function placeOfError(text: string, error: SyntaxError) {
  const position = Number(error.message.match(/at position (\d+)/)?.[1] ?? text.length);
  const before = text.slice(0, position).split("\n");
  return `line ${before.length}, column ${before[before.length - 1].length + 1}`;
}

function readJson(file: string): unknown {
  let text: string;
  try {
    text = readFileSync(file, "utf8");
  } catch (error) {
    fail(`${file} is not readable: ${error instanceof Error ? error.message : error}`);
  }
  try {
    return JSON.parse(text);
  } catch (error) {
    if (!(error instanceof SyntaxError)) throw error;
    fail(`${file} is not valid JSON at ${placeOfError(text, error)}: ${error.message}`);
  }
}

function storedSettings(file: string, known: Settings): Settings {
  const stored = readJson(file);
  if (typeof stored !== "object" || stored === null || Array.isArray(stored))
    fail(`${file} must hold one object of settings`);
  for (const [name, value] of Object.entries(stored)) {
    if (!(name in known)) fail(`${file} names ${name}, which is not a setting of a release`);
    if (typeof value !== "string") fail(`${file} gives ${name} a value that is not text`);
    const refusal = valueRefusal(name, value, `change it in ${file}`);
    if (refusal) fail(refusal);
  }
  return stored as Settings;
}

/** A setting given again must be what the file holds; one that the file lacks is added there, by hand. */
function requireAsStored(fromCommandLine: Settings, stored: Settings, known: Settings, file: string) {
  for (const [name, value] of Object.entries(fromCommandLine)) {
    if (!(name in stored)) {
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

/** Like the key beside it, the file is its owner's alone; an earlier release wrote it readable by all. */
function keepPrivate(file: string, secretFile: string) {
  if (statSync(file).mode & 0o077) chmodSync(file, 0o600);
  if (process.getuid?.() !== 0) return;
  const key = statSync(secretFile); // the tool runs as root, and the maker who edits the file may not
  chownSync(file, key.uid, key.gid);
}

interface Release {
  file: string;
  first: boolean;
  settings: Settings;
}

function readRelease(secretFile: string, given: string[]): Release {
  const known = builtInSettings();
  const file = join(dirname(secretFile), SETTINGS_FILE);
  const fromCommandLine = settingsOnTheCommandLine(given, known);
  const first = !existsSync(file);
  const stored = first ? fromCommandLine : storedSettings(file, known);
  if (!first) requireAsStored(fromCommandLine, stored, known, file);
  const settings = lowerCaseHosts(stored);
  requireOwn(settings, known, (name) =>
    first ? `give the maker's own with -D${name}=...` : `set the maker's own in ${file}`,
  );
  return { file, first, settings };
}

/**
 * The -D arguments of the release that `secretFile` signs: those of the settings file beside the key, of which
 * none may differ; at the first release, `given`. Writes nothing but makes an earlier file private.
 */
export function releaseSettings(secretFile: string, given: string[]): string[] {
  const { file, first, settings } = readRelease(secretFile, given);
  if (!first) keepPrivate(file, secretFile);
  return Object.entries(settings).map(([name, value]) => `-D${name}=${value}`);
}

/**
 * Once the first release is signed, writes its settings beside the key, readable by the key's owner alone, so
 * that a refused password or a failed build leaves nothing that the corrected retry would have to match.
 */
export function keepReleaseSettings(secretFile: string, given: string[]) {
  const { file, first, settings } = readRelease(secretFile, given);
  if (!first) return;
  writeFileSync(file, `${JSON.stringify(settings, null, 2)}\n`, { mode: 0o600 });
  keepPrivate(file, secretFile);
}
