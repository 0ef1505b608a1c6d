import { onTestFinished } from "vitest";
import { startBusyLoops } from "./busy-loops";
import type { Till } from "./till";

/** Busy loops beside the window until the test ends. */
export function busyBeside(till: Till) {
  onTestFinished(startBusyLoops(till));
}
