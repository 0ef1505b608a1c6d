// A counter of a mesh whose data folder is put back from a backup while the program still runs: the program
// leaves the shop's log at once, and no second program runs as the same counter beside it.
import { execFileSync, spawnSync } from "node:child_process";
import { cpSync, renameSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { startCloud } from "../support";
import { backUp } from "../support/backups";
import { builtProgram } from "../support/home";
import { clusterOf, leaderFirst, replicaFile, startMesh } from "../support/peers";
import type { Shift } from "../support/shift";
import { lastIndex, offlineSales } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const sellThrice = async (shift: Shift) => {
  for (let sale = 0; sale < 3; sale++) await shift.sell({ "MILK-1L": 1 });
};

// How the backup is put in the data folder's place: copied there, or copied elsewhere with a link to it.
const PUT_BACK: [string, (copy: string, folder: string) => void][] = [
  ["copied in place", (copy, folder) => cpSync(copy, folder, { recursive: true })],
  [
    "linked to a copy",
    (copy, folder) => {
      cpSync(copy, `${folder}.copy`, { recursive: true });
      symlinkSync(`${folder}.copy`, folder);
    },
  ],
];

test.for(PUT_BACK)(
  "a follower whose data folder is put back (%s) while it runs leaves the shop's log at once, and a second program there is refused",
  async ([, putBack], { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const cloud = await startCloud();
    const network = new ShopNetwork(cloud);
    const shifts = await startMesh(cloud, await network.addPcs(3));
    const [leader, follower, third] = await leaderFirst(shifts, clusterOf(cloud));
    await follower.counter.stop();
    const backup = backUp(follower.counter);
    await follower.counter.start();
    await follower.sell({ "MILK-1L": 1 });

    const { home } = follower.counter;
    const aside = `${home.dataFolder}.aside`;
    const asideLog = join(aside, replicaFile(follower.counter).split("/").pop() as string);
    renameSync(home.dataFolder, aside);
    putBack(join(backup, "data"), home.dataFolder);
    const lastAside = () =>
      Number(home.query("SELECT MAX(idx) AS idx FROM replica_entries", asideLog)[0].idx);

    await sellThrice(leader);
    const left = lastAside();
    await sellThrice(third);
    expect(lastAside()).toBe(left);
    expect(lastIndex(leader)).toBeGreaterThan(left);
    await expect(follower.sell({ "MILK-1L": 1 })).rejects.toThrow(
      "is no longer the data folder that this Brimvale POS started with",
    );

    const [program, ...args] = [
      ...(follower.counter.options.launcher ?? []),
      builtProgram("brimvale-pos-headless"),
    ];
    const second = spawnSync(program, args, {
      input: `${JSON.stringify({ id: 1, command: "pos_device_id", args: {} })}\n`,
      env: { ...home.environment(cloud), ...follower.counter.options.env },
      encoding: "utf8",
    });
    expect({ status: second.status, stdout: second.stdout }).toEqual({
      status: 1,
      stdout: "",
    });
    expect(second.stderr).toMatch(/^Brimvale POS cannot start: Another Brimvale POS is already using /);

    // Closed and started again, it is the counter of the copy, which sells through the leader.
    await follower.counter.kill();
    await follower.counter.start();
    await follower.sell({ "MILK-1L": 1 });
    expect(offlineSales(follower)).toBe(0);
  },
);

test("a follower whose home is unpacked from a backup over it while it runs stops at once and says so, and sells through the leader once started again", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const shifts = await startMesh(cloud, await network.addPcs(3));
  const [leader, follower, third] = await leaderFirst(shifts, clusterOf(cloud));
  const { home } = follower.counter;
  await follower.counter.stop();
  const backup = join(backUp(follower.counter), "home.tar");
  execFileSync("tar", ["-C", home.path, "-cf", backup, "."]);
  await follower.counter.start();
  await follower.sell({ "MILK-1L": 1 });

  execFileSync("tar", ["-C", home.path, "-xf", backup]);
  const replaced = "is no longer the database that this Brimvale POS started with";
  await expect(follower.sell({ "MILK-1L": 1 })).rejects.toThrow(replaced);
  await expect(follower.counter.call("pos_read_runtime_state")).rejects.toThrow(replaced);
  // The put-back files stay as they were unpacked, and the shop sells on without this counter.
  const unpacked = home.query("SELECT COUNT(*) AS sales FROM sales")[0].sales;
  await sellThrice(leader);
  await sellThrice(third);
  await expect(follower.sell({ "MILK-1L": 1 })).rejects.toThrow(replaced);
  expect(home.query("SELECT COUNT(*) AS sales FROM sales")[0].sales).toBe(unpacked);

  await follower.counter.kill();
  await follower.counter.start();
  await follower.sell({ "MILK-1L": 1 });
  expect(offlineSales(follower)).toBe(0);
});
