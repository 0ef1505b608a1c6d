// One process per data folder: a second copy is refused whichever program it is and wherever it keeps its
// other files, and the first goes on selling through kills and restarts.
import { type ChildProcess, spawn, spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { startShop, waitFor } from "../support";
import { Display } from "../support/display";
import { builtProgram } from "../support/home";

const refusalOf = (folder: string) =>
  `Brimvale POS cannot start: Another Brimvale POS is already using ${folder}. Close it before starting this one.`;

function startWindow(environment: NodeJS.ProcessEnv) {
  const window: ChildProcess & { errorOutput?: string } = spawn(builtProgram("brimvale-pos"), {
    env: environment,
  });
  window.errorOutput = "";
  window.stderr?.on("data", (text) => {
    window.errorOutput += text;
  });
  onTestFinished(() => void window.kill("SIGKILL"));
  return window;
}

test("a second program on a counter's data is refused by name, and the first sells on", async () => {
  const { cloud, counter, shift } = await startShop();
  const { home } = counter;
  await shift.sell({ "MILK-1L": 1 });
  const files = readdirSync(home.dataFolder).sort();
  const elsewhere = {
    XDG_DATA_HOME: join(home.path, "other-data"),
    XDG_CONFIG_HOME: join(home.path, "other"),
  };

  for (const extra of [{}, elsewhere]) {
    const second = spawnSync(builtProgram("brimvale-pos-headless"), {
      input: `${JSON.stringify({ id: 1, command: "pos_device_id", args: {} })}\n`,
      env: { ...home.environment(cloud), ...extra },
      encoding: "utf8",
    });
    expect({ status: second.status, stdout: second.stdout, stderr: second.stderr.trim() }).toEqual({
      status: 1,
      stdout: "",
      stderr: refusalOf(home.dataFolder),
    });
  }

  const display = await Display.start({ width: 800, height: 600 });
  onTestFinished(() => display.stop());
  const window = startWindow({ ...home.environment(cloud), ...elsewhere, DISPLAY: display.name });
  await waitFor("the window's refusal", () => window.errorOutput?.includes(refusalOf(home.dataFolder)));
  await waitFor("the refusal's dialog", () => display.xdotool("search", "--name", "^Brimvale POS$"));
  expect(readdirSync(home.dataFolder).sort()).toEqual(files);

  for (let sale = 0; sale < 10; sale++) await shift.sell({ "MILK-1L": 1 });
  await counter.restart();
  await shift.sell({ "MILK-1L": 1 });
  const [replica] = readdirSync(home.dataFolder).filter((name) => name.startsWith("counter-cluster"));
  const [log] = home.query(
    "SELECT COUNT(*) AS entries, MAX(idx) - MIN(idx) + 1 AS span FROM replica_entries",
    join(home.dataFolder, replica),
  );
  expect(log.entries).toBe(log.span);
});
