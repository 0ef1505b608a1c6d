// Backups of a counter's folders, as the owner's backup tool takes them and puts them back.
import { cpSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { onTestFinished } from "vitest";
import type { Home } from "./home";
import { removeFolderOf } from "./kept-folders";

/** A counter without a window, or a till. */
type Pc = { home: Home };

const settingsFolder = (counter: Pc) => join(counter.home.path, ".config");

/**
 * A copy of the counter's data folder, and with `settingsToo` of its settings folder, as a disk image or a
 * backup of the home folder holds them. Taken while the counter runs, it is what a backup tool copies then.
 */
export function backUp(counter: Pc, { settingsToo = false } = {}) {
  const copy = mkdtempSync(join(tmpdir(), "brimvale-backup-"));
  onTestFinished((context) => removeFolderOf(context, copy));
  cpSync(counter.home.dataFolder, join(copy, "data"), { recursive: true });
  if (settingsToo) cpSync(settingsFolder(counter), join(copy, "settings"), { recursive: true });
  return copy;
}

export function putBack(counter: Pc, copy: string) {
  const folders = [
    [join(copy, "data"), counter.home.dataFolder],
    [join(copy, "settings"), settingsFolder(counter)],
  ];
  for (const [from, to] of folders) {
    if (!existsSync(from)) continue;
    rmSync(to, { recursive: true, force: true });
    cpSync(from, to, { recursive: true });
  }
}
