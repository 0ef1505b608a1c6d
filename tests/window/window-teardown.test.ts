// The window tests' own harness: a window that stops answering fails its wait with a clear message, and the
// end of a test ends every process that its window started, whatever state the test left them in.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { startCloud } from "../support";
import { builtProgram } from "../support/home";
import { Till } from "../support/till";
import { waitFor } from "../support/wait";
import { openTill } from "../support/window";

/** The fields of /proc/<pid>/stat after the program's name, or nothing once the process is gone. */
function status(pid: number) {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  } catch {
    return undefined;
  }
}

/** Whether the process has ended: gone, or a zombie that nobody has reaped yet. */
const ended = (pid: number) => (status(pid)?.[0] ?? "Z") === "Z";

/** The process group of the driver, the program and its web processes. */
const groupOf = (till: Till) => Number(status(till.windowProcess())?.[2]);

const found = (group: number, pattern: string) =>
  Number(
    execFileSync("pgrep", ["-g", String(group), "-f", pattern])
      .toString()
      .trim(),
  );

test("a wait on a page that no longer answers ends at its deadline, and says what it waited for", async () => {
  const till = await openTill(await startCloud());
  process.kill(found(groupOf(till), "WebKitWebProcess"), "SIGSTOP");
  await expect(
    till.explained(waitFor("the page's answer", () => till.run("return true"), 2_000)),
  ).rejects.toThrow("Timed out waiting for the page's answer. The window shows:\n(no answer)");
});

test("a till closed while its program starts ends what the start has begun", async () => {
  const folder = mkdtempSync(join(tmpdir(), "slow-start-"));
  onTestFinished(() => rmSync(folder, { recursive: true, force: true }));
  const slowStart = join(folder, "brimvale-pos");
  writeFileSync(slowStart, `#!/bin/sh\nsleep 30\nexec ${builtProgram("brimvale-pos")} "$@"\n`);
  chmodSync(slowStart, 0o755);
  const till = new Till(await startCloud(), { program: slowStart });
  onTestFinished(() => till.dispose());
  const starting = till.start();
  starting.catch(() => {});
  const program = await waitFor("the program's start", () => {
    const pid = Number(execFileSync("pgrep", ["-f", slowStart]).toString().trim());
    return status(pid) && pid;
  });
  await till.dispose();
  await expect(starting).rejects.toThrow();
  expect(ended(program)).toBe(true);
});
