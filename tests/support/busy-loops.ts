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

/**
 * Busy loops on every core of the machine, `perCore` to a core, as the builds and tests beside a till
 * keep a machine busy; gives the function that ends them.
 */
export function startMachineLoops(perCore = 2): () => void {
  // A loop left behind ends itself.
  const loop = "end=$((SECONDS + 600)); while ((SECONDS < end)); do :; done";
  const loops: ChildProcess[] = Array.from({ length: availableParallelism() * perCore }, () =>
    spawn("bash", ["-c", loop], { stdio: "ignore" }),
  );
  return () => {
    for (const loop of loops) loop.kill("SIGKILL");
  };
}

/**
 * Stops the window's own process for `stallMs` at a time, with `runMs` between, as a machine too busy
 * to run it does: keys wait in the window, stamped with when they were pressed, while the page runs
 * on. Gives the function that ends the stalls and lets the window run.
 */
export function startWindowStalls(till: Till, { stallMs = 250, runMs = 60 } = {}): () => Promise<void> {
  const pid = till.windowProcess();
  const stalls = spawn(
    "bash",
    [
      "-c",
      `trap 'kill -CONT ${pid}; exit' TERM; while kill -STOP ${pid}; do sleep ${stallMs / 1000}; kill -CONT ${pid}; sleep ${runMs / 1000}; done`,
    ],
    { stdio: "ignore" },
  );
  return async () => {
    const ended = new Promise((done) => stalls.once("exit", done));
    stalls.kill("SIGTERM");
    await ended;
  };
}
