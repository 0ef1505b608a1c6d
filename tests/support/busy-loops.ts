// Loops that keep the window's cores busy, as other programs do on a small till.
import { type ChildProcess, spawn } from "node:child_process";
import { availableParallelism } from "node:os";
import type { Till } from "./till";

const BUSY_LOOPS = 4;

/** Pins the window to four cores and keeps them busy with as many loops; gives the function that ends them. */
export function startBusyLoops(till: Till): () => void {
  const first = process.pid % Math.max(availableParallelism() - BUSY_LOOPS, 1);
  const cores = Array.from({ length: BUSY_LOOPS }, (_, index) => first + index).join(",");
  till.pinTo(cores);
  // taskset becomes the loop itself, so that killing it ends the loop; a loop left behind ends itself.
  const loop = "const end = Date.now() + 600_000; while (Date.now() < end);";
  const loops: ChildProcess[] = Array.from({ length: BUSY_LOOPS }, () =>
    spawn("taskset", ["-c", cores, process.execPath, "-e", loop], { stdio: "ignore" }),
  );
  return () => {
    for (const loop of loops) loop.kill("SIGKILL");
  };
}
