// One process per data folder: a second copy is refused whichever program it is, wherever it keeps its
// other files and whatever became of the lock files, and the first goes on selling through kills and restarts.
import { type ChildProcess, execFileSync, spawn, spawnSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  readdirSync,
  readlinkSync,
  renameSync,
  rmSync,
  symlinkSync,
  unlinkSync,
} from "node:fs";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { openShift, startCloud, startShop, waitFor } from "../support";
import { Counter } from "../support/counter";
import { Display } from "../support/display";
import { builtProgram, type CloudAddress, Home, removeLockFiles } from "../support/home";
import { canMountDisks, NEEDS_MOUNTS, SmallDisk } from "../support/small-disk";

const refusalOf = (folder: string) =>
  `Brimvale POS cannot start: Another Brimvale POS is already using ${folder}. Close it before starting this one.`;

function startSecondProgram(
  home: Home,
  cloud: CloudAddress,
  environment: NodeJS.ProcessEnv = {},
  launcher: string[] = [],
) {
  const [program, ...args] = [...launcher, builtProgram("brimvale-pos-headless")];
  const second = spawnSync(program, args, {
    input: `${JSON.stringify({ id: 1, command: "pos_device_id", args: {} })}\n`,
    env: { ...home.environment(cloud), ...environment },
    encoding: "utf8",
  });
  return { status: second.status, stdout: second.stdout, stderr: second.stderr.trim() };
}

/** The shop's log as the counter keeps it on disk holds every entry from its first to its last, once it has
 * taken the last sale: one billed before the log was ready after a start is taken into it soon after. */
async function expectAWholeLog(
  home: Home,
  { seen = home.dataFolder, query = (sql: string, file: string) => home.query(sql, file) } = {},
) {
  const [replica] = readdirSync(seen).filter((name) => name.startsWith("counter-cluster"));
  const read = () =>
    query(
      "SELECT COUNT(*) AS entries, MAX(idx) - MIN(idx) + 1 AS span FROM replica_entries",
      join(home.dataFolder, replica),
    )[0];
  await waitFor("an entry in the log", () => read().entries > 0);
  const log = read();
  expect(log.entries).toBe(log.span);
}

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

test("a second program on a counter's data is refused by name, also with its lock files removed, and the first sells on", async () => {
  const { cloud, counter, shift } = await startShop();
  const { home } = counter;
  await shift.sell({ "MILK-1L": 1 });
  removeLockFiles(home.path);
  const files = readdirSync(home.dataFolder).sort();
  const elsewhere = {
    XDG_DATA_HOME: join(home.path, "other-data"),
    XDG_CONFIG_HOME: join(home.path, "other"),
  };
  const link = `${home.path}-link`;
  symlinkSync(home.path, link);
  onTestFinished(() => unlinkSync(link));

  // The folder is named as the program finds it, however its home was given.
  for (const extra of [{}, elsewhere, { HOME: `${home.path}/.brimvale/..` }, { HOME: link }]) {
    expect(startSecondProgram(home, cloud, extra)).toEqual({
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
  await expectAWholeLog(home);
});

/** The files that the program has open. */
const openFiles = (pid: number) =>
  readdirSync(`/proc/${pid}/fd`).flatMap((fd) => {
    try {
      return [readlinkSync(`/proc/${pid}/fd/${fd}`)];
    } catch {
      return []; // closed meanwhile
    }
  });

// What is put in the place of a running counter's data folder once it is moved away: a fresh folder, a copy
// elsewhere with a link to it, as a backup put back through a link is.
const REPLACEMENTS: [string, (folder: string, moved: string) => void][] = [
  ["an empty folder", (folder) => mkdirSync(folder, { mode: 0o700 })],
  [
    "a link to a copy",
    (folder, moved) => {
      execFileSync("cp", ["-a", moved, `${folder}.copy`]);
      symlinkSync(`${folder}.copy`, folder);
    },
  ],
];

test.for(REPLACEMENTS)(
  "a counter keeps to the data folder it started with when %s is put in its place, and no second program starts there",
  async ([, replace]) => {
    const { cloud, counter, shift } = await startShop();
    const { home } = counter;
    await shift.sell({ "MILK-1L": 1 });
    const moved = `${home.dataFolder}.moved`;
    renameSync(home.dataFolder, moved);
    replace(home.dataFolder, moved);
    onTestFinished(() => rmSync(`${home.dataFolder}.copy`, { recursive: true, force: true }));
    const files = readdirSync(home.dataFolder).sort();

    const swapped = `${home.dataFolder} is no longer the data folder that this Brimvale POS started with`;
    await expect(shift.sell({ "MILK-1L": 1 })).rejects.toThrow(swapped);
    expect(readdirSync(home.dataFolder).sort()).toEqual(files);
    // The folder's path stays the first program's for as long as it runs.
    const second = startSecondProgram(home, cloud);
    expect(second).toMatchObject({ status: 1, stdout: "" });
    expect(second.stderr).toMatch(/^Brimvale POS cannot start: Another Brimvale POS is already using /);
    await expect(shift.sell({ "MILK-1L": 1 })).rejects.toThrow(swapped);
    expect(readdirSync(home.dataFolder).sort()).toEqual(files);
    const inPlace = [`${home.dataFolder}/`, `${home.dataFolder}.copy/`];
    expect(
      openFiles(counter.pid as number).filter((file) => inPlace.some((folder) => file.startsWith(folder))),
    ).toEqual([]);

    // Put back, the folder is the counter's own again.
    rmSync(home.dataFolder, { recursive: true });
    renameSync(moved, home.dataFolder);
    await shift.sell({ "MILK-1L": 1 });
    await counter.restart();
    await shift.sell({ "MILK-1L": 1 });
    await expectAWholeLog(home);
  },
);

test("a window whose whole home is put back while it runs keeps a second window from starting there", async () => {
  const cloud = await startCloud();
  const home = new Home();
  const aside = `${home.path}.aside`;
  onTestFinished(() => {
    home.remove();
    rmSync(aside, { recursive: true, force: true });
  });
  const display = await Display.start({ width: 800, height: 600 });
  onTestFinished(() => display.stop());
  const environment = { ...home.environment(cloud), DISPLAY: display.name };
  startWindow(environment);
  await waitFor("the window to take its home", () => existsSync(home.databaseFile) && !home.isFree());

  renameSync(home.path, aside);
  execFileSync("cp", ["-a", aside, home.path]);
  const files = readdirSync(home.dataFolder).sort();
  const second = startWindow(environment);
  await waitFor("the second window to end", () => second.exitCode !== null, 20_000);
  expect(second.exitCode).toBe(0);
  expect(readdirSync(home.dataFolder).sort()).toEqual(files);
});

test("a counter on a disk with no free inode keeps its folder to itself", async ({ skip }) => {
  skip(!canMountDisks, NEEDS_MOUNTS);
  const cloud = await startCloud();
  const counter = new Counter(cloud, { speed: 50 });
  onTestFinished(() => counter.dispose());
  const { home } = counter;
  const disk = await SmallDisk.mountAt(home.dataFolder, { inodes: 400 });
  counter.options.launcher = disk.launcher;
  await counter.start();
  await counter.signIn(cloud.users.cashier, true);
  await counter.call("pos_pull_catalog");
  const shift = await openShift(counter);
  await shift.sell({ "MILK-1L": 1 });
  // A folder from a release that kept no lock file, whose databases' side files a kill left in place.
  await counter.kill();
  removeLockFiles(disk.contents);
  disk.fillInodes();

  await counter.start();
  const files = disk.run("ls", "-a", home.dataFolder);
  expect(startSecondProgram(home, cloud, {}, disk.launcher)).toEqual({
    status: 1,
    stdout: "",
    stderr: refusalOf(home.dataFolder),
  });
  expect(disk.run("ls", "-a", home.dataFolder)).toBe(files);

  disk.makeRoom();
  await shift.sell({ "MILK-1L": 1 });
  await counter.restart();
  await shift.sell({ "MILK-1L": 1 });
  await expectAWholeLog(home, {
    seen: disk.contents,
    query: (sql, file) => JSON.parse(disk.run("sqlite3", "-json", "-cmd", ".timeout 10000", file, sql)),
  });
});
