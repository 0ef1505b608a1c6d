// The settings of a maker's releases: written beside the signing key at the first release, and read by every
// later one, so that no release can differ from the last in where it looks for the cloud and for updates.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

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

/**
 * The -D arguments of the release that `secretFile` signs. The first release writes `given` to the settings
 * file beside the key; a later one takes them from it, and refuses any that differs.
 */
export function releaseSettings(secretFile: string, given: string[]): string[] {
  const known = builtInSettings();
  const file = join(dirname(secretFile), SETTINGS_FILE);
  const fromCommandLine = settingsOnTheCommandLine(given, known);
  const first = !existsSync(file);
  const settings = first ? fromCommandLine : storedSettings(file, known);
  for (const [name, value] of Object.entries(fromCommandLine)) {
    if (settings[name] !== value)
      fail(`${name} differs from ${file}, which every release of this key is built with; change it there`);
  }
  for (const name of OWN) {
    const value = settings[name] ?? known[name];
    const remedy = first ? `give the maker's own with -D${name}=...` : `set the maker's own in ${file}`;
    if (value === known[name]) fail(`${name} is still the placeholder "${value}": ${remedy}`);
    if (value.trim() === "") fail(`${name} is empty: ${remedy}`);
  }
  if (first) writeFileSync(file, `${JSON.stringify(settings, null, 2)}\n`);
  return Object.entries(settings).map(([name, value]) => `-D${name}=${value}`);
}
