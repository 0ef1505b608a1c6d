// With KEEP_FAILED_FOLDERS=1, a failed test leaves its counters' home folders and its backups in place, so
// that their databases, logs and files can be read afterwards.
import { rmSync } from "node:fs";
import type { TestContext } from "vitest";

const keepsFailedFolders = process.env.KEEP_FAILED_FOLDERS === "1";

/** Removes a test's folder once the test has finished, unless it failed and its folders are to be kept. */
export function removeFolderOf(context: TestContext, folder: string) {
  if (keepsFailedFolders && context.task.result?.state === "fail") {
    console.warn(`Kept ${folder}`);
    return;
  }
  rmSync(folder, { recursive: true, force: true, maxRetries: 3 });
}
