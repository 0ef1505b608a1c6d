// Loaded into the release tool by the packaging tests: the tool is killed just before its Nth change to the disk,
// as a maker's Ctrl+C or a closed terminal would stop it there.
import fs from "node:fs";
import { syncBuiltinESMExports } from "node:module";

const CHANGES = ["copyFileSync", "renameSync", "rmSync", "writeFileSync"] as const;

const killAt = Number(process.env.KILL_AT_STEP);
let step = 0;
for (const name of CHANGES) {
  const change = fs[name] as (...args: unknown[]) => unknown;
  Object.assign(fs, {
    [name]: (...args: unknown[]) => {
      if (++step === killAt) process.kill(process.pid, "SIGKILL");
      return change(...args);
    },
  });
}
syncBuiltinESMExports();
