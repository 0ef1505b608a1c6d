import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Build } from "./package";

/** The source that CMake generates from cmake/settings.cmake. */
export const settingsSource = (buildFolder: string) =>
  readFileSync(join(buildFolder, "src/base/settings.cpp"), "utf8");

/** The program in a build folder, described by the very settings that were compiled into it. */
export function buildIn(buildFolder: string): Build {
  const source = settingsSource(buildFolder);
  const setting = (name: string) => {
    const value = source.match(new RegExp(`${name} = "(.+)";`))?.[1];
    if (!value) throw new Error(`The build has no setting ${name}`);
    return value;
  };
  return {
    program: join(buildFolder, "brimvale-pos"),
    version: setting("kVersion"),
    applicationId: setting("kApplicationId"),
    updateHost: setting("kUpdateHost"),
  };
}
