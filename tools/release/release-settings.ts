// The settings of a maker's releases: written beside the signing key at the first release, and read by every
// later one, so that no release can differ from the last in where it looks for the cloud and for updates.
import { chmodSync, chownSync, existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { isHost, sameSetting, settingRefusal } from "./setting-rules";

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
    const [, name, value] = arg.match(/^-D(\w+)=(.*)$/) ?? fail(`Not a setting: ${arg}`);
    if (!(name in known)) fail(`Not a setting of a release: ${name}`);
    settings[name] = value;
  }
  return settings;
}

function storedSettings(file: string, known: Settings): Settings {
  let stored: unknown;
  try {
    stored = JSON.parse(readFileSync(file, "utf8"));
  } catch (error) {
    fail(`${file} is not readable: ${error instanceof Error ? error.message : error}`);
  }
  if (typeof stored !== "object" || stored === null || Array.isArray(stored))
    fail(`${file} must hold one object of settings`);
  for (const [name, value] of Object.entries(stored)) {
    if (!(name in known)) fail(`${file} names ${name}, which is not a setting of a release`);
    if (typeof value !== "string") fail(`${file} gives ${name} a value that is not text`);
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
    if (value.toLowerCase() === known[name].toLowerCase())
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

/**
 * The -D arguments of the release that `secretFile` signs. The first release writes `given` to the settings
 * file beside the key, readable by its owner alone; a later one takes them from it, and refuses any that differs.
 */
export function releaseSettings(secretFile: string, given: string[]): string[] {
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
  if (first) writeFileSync(file, `${JSON.stringify(settings, null, 2)}\n`, { mode: 0o600 });
  keepPrivate(file, secretFile);
  return Object.entries(settings).map(([name, value]) => `-D${name}=${value}`);
}
