// Counters of a mesh whose copy of the shop's log went back in time (a backup of the data folder put back), or
// was damaged on the disk.
import { existsSync, readdirSync, renameSync, truncateSync } from "node:fs";
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { setStock } from "../../tools/cloud/writes";
import { type Cloud, type Counter, startCloud, startShop, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import {
  clusterOf,
  leaderFirst,
  postTo,
  replicaFile,
  replicaValue,
  serverPort,
  startMesh,
  submitTo,
  unitsOnSale,
} from "../support/peers";
import type { Shift } from "../support/shift";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const offlineSales = ({ counter }: Shift) => counter.value("SELECT count(*) FROM mesh_offline_sales");

const lastIndex = ({ counter }: Shift) => replicaValue(counter, "SELECT MAX(idx) FROM replica_entries");

const soldUnits = (cloud: Cloud, sku: string) =>
  Object.values(salesOf(cloud.state))
    .flatMap(({ items }) => items)
    .filter(({ productId }) => productId === cloud.product(sku).id)
    .reduce((sum, { quantity }) => sum + Number(quantity), 0);

/** The counter that leads, if any; one that does not listen yet does not. */
async function leaderAmong(shifts: Shift[], cloud: Cloud) {
  for (const { counter } of shifts) {
    const answer = await submitTo(counter, clusterOf(cloud), { read: true, stock: false }).catch(
      () => undefined,
    );
    if (answer?.status === 200) return counter;
  }
}

test("a follower put back from its backup sells through the leader at once, against the shop's stock", async () => {
  const cloud = await startCloud();
  const [leader, follower, third] = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  await follower.sell({ "MILK-1L": 1 });
  await follower.waitForUploads();
  await follower.counter.stop();
  const backup = backUp(follower.counter);
  await follower.counter.start();
  const soldSince = [];
  for (let sale = 0; sale < 3; sale++) soldSince.push(await follower.sell({ "MILK-1L": 1 }));
  for (let sale = 0; sale < 3; sale++) await third.sell({ "MILK-1L": 1 });
  await third.sell({ "SAFFRON-1G": 1 });

  await follower.counter.kill();
  putBack(follower.counter, backup);
  const started = Date.now();
  await follower.counter.start();
  await follower.sell({ "MILK-1L": 1 });
  expect(Date.now() - started).toBeLessThan(10_000);
  expect(offlineSales(follower)).toBe(0);
  // The shop's stock is the leader's. It takes the sales made at the restored counter since its copy back
  // into the cloud's stock once that counter has set them aside, which may be before or after this.
  const milk = cloud.product("MILK-1L");
  let shown: number[] = [];
  await waitFor("the shop's stock", async () => {
    shown = [await unitsOnSale(follower.counter, milk), await unitsOnSale(leader.counter, milk)];
    return shown[0] === shown[1];
  }).catch((error) => {
    throw new Error(`${error.message}: the restored counter and the leader show ${shown} units of milk`, {
      cause: error,
    });
  });
  await expect(follower.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);

  // A sale under an id that the copy sold under since it was made is not taken for that sale.
  const rice = await follower.checkout({ "RICE-5KG": 1 }, { requestId: soldSince[0] });
  await expect(follower.complete(rice)).rejects.toThrow(/^SALE_ID_TAKEN: /);
  await follower.sell({ "RICE-5KG": 1 });
  await follower.waitForUploads();
  expect(soldUnits(cloud, "RICE-5KG")).toBe(1);
});

// A backup of the whole PC holds the settings folder too, and a copy taken while the counter runs counts as many
// starts as the settings folder: only what the other counters saw of it since tells that it went back.
test.for([
  { copied: "its data folder while closed", settingsToo: false, whileRunning: false },
  { copied: "its whole PC while closed", settingsToo: true, whileRunning: false },
  { copied: "its data folder while it runs", settingsToo: false, whileRunning: true },
  { copied: "its whole home folder while it runs", settingsToo: true, whileRunning: true },
])(
  "a voter put back from a copy of $copied gives no vote until it has caught up, and the last unit sells once",
  async ({ settingsToo, whileRunning }, { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const cloud = await startCloud();
    const network = new ShopNetwork(cloud);
    const shifts = await startMesh(cloud, await Promise.all([0, 1, 2].map((pc) => network.addPc(pc))));
    const [leader, restored, away] = await leaderFirst(shifts, clusterOf(cloud));
    if (!whileRunning) await restored.counter.stop();
    const backup = backUp(restored.counter, { settingsToo });
    if (!whileRunning) await restored.counter.start();
    for (const shift of [restored, leader, away]) await shift.sell({ "MILK-1L": 1 });
    await restored.waitForUploads(); // only this counter uploads its sale, and its copy lacks it
    network.cutOff(shifts.indexOf(away));
    await leader.sell({ "SAFFRON-1G": 1 });
    expect(offlineSales(leader)).toBe(0);

    await restored.counter.kill();
    putBack(restored.counter, backup);
    // A power cut takes the PC's network with it: nothing that the leader sent into the cut arrives later.
    network.cutOff(shifts.indexOf(leader));
    await leader.counter.kill();
    network.reconnect(shifts.indexOf(away));
    await restored.counter.start();
    const before = lastIndex(away);
    // The counter away lacks the last sale, which the restored one helped confirm: the two elect nobody, and the
    // restored one says why.
    const notice = async () =>
      ((await restored.counter.call("pos_outbox_status")) as { meshNotice: string }).meshNotice;
    await waitFor("the restored counter's notice", notice, 30_000);
    expect(await notice()).toMatch(/^This counter's copy of the shop's log went back /);
    expect(await leaderAmong([restored, away], cloud)).toBeUndefined();
    expect(lastIndex(away)).toBe(before);

    network.reconnect(shifts.indexOf(leader));
    await leader.counter.start();
    await waitFor("a leader", () => leaderAmong(shifts, cloud));
    await expect(away.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
    await restored.sell({ "MILK-1L": 1 });
    for (const shift of shifts) await shift.waitForUploads();
    expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
    expect(soldUnits(cloud, "MILK-1L")).toBe(4);
    const [milk, saffronUnits] = [cloud.product("MILK-1L"), cloud.product("SAFFRON-1G")];
    let shown: number[] = [];
    await waitFor("the same stock at every counter", async () => {
      shown = [];
      for (const { counter } of shifts)
        shown.push(await unitsOnSale(counter, milk), await unitsOnSale(counter, saffronUnits));
      return shown.join() === "196,0,196,0,196,0";
    }).catch((error) => {
      throw new Error(`${error.message}: milk and saffron shown ${shown}`, { cause: error });
    });
  },
);

/** What happens to a counter's copy of the shop's log while it is closed, after it sold once more. */
const SETBACKS: { setback: string; prepare: (counter: Counter) => Promise<(file: string) => void> }[] = [
  {
    setback: "put back from its backup",
    prepare: async (counter) => {
      const backup = backUp(counter);
      return () => putBack(counter, backup);
    },
  },
  {
    setback: "found with a damaged log",
    prepare: async (counter) => (file) =>
      counter.home.query("UPDATE replica_meta SET value=X'FFFF' WHERE key='hard'", file),
  },
];

test.for(SETBACKS)(
  "a shop of two has a leader again at once after either counter is $setback, and takes the cloud's figures",
  async ({ prepare }) => {
    const cloud = await startCloud();
    const shifts = await leaderFirst(await startMesh(cloud, [{}, {}]), clusterOf(cloud));
    let milkSold = 0;
    for (const restored of [shifts[1], shifts[0]]) {
      const other = shifts.find((shift) => shift !== restored) as Shift;
      await restored.counter.stop();
      const setBack = await prepare(restored.counter);
      await restored.counter.start();
      for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
      milkSold += 2;
      await restored.waitForUploads();

      await restored.counter.kill();
      setBack(replicaFile(restored.counter));
      await restored.counter.start();
      const started = Date.now();
      await waitFor("a leader", () => leaderAmong(shifts, cloud));
      expect(Date.now() - started).toBeLessThan(10_000);
      const offline = shifts.map(offlineSales);
      for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
      milkSold += 2;
      expect(shifts.map(offlineSales)).toEqual(offline);
      const milk = cloud.product("MILK-1L");
      await waitFor(
        "the same stock on both",
        async () => (await unitsOnSale(restored.counter, milk)) === (await unitsOnSale(other.counter, milk)),
      );
    }
    await shifts[0].sell({ "SAFFRON-1G": 1 });
    await expect(shifts[1].sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
    for (const shift of shifts) await shift.waitForUploads();
    expect(soldUnits(cloud, "MILK-1L")).toBe(milkSold);
    expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);

    // A figure set in the cloud reaches both.
    const rice = cloud.product("RICE-5KG");
    setStock(cloud.state, rice.id, 77);
    await waitFor("the cloud's figure on both", async () => {
      for (const { counter } of shifts) if ((await unitsOnSale(counter, rice)) !== 77) return false;
      return true;
    });
  },
);

// The third counter, on throughout, holds all that the shop confirmed: the two put back vote for it.
test.for([
  { putBack: "two followers", chosen: [1, 2] },
  { putBack: "the leader and a follower", chosen: [0, 1] },
])("a shop of three with $putBack put back at once has a leader within seconds", async ({ chosen }) => {
  const cloud = await startCloud();
  const shifts = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  const restored = chosen.map((at) => shifts[at]);
  const backups = [];
  for (const { counter } of restored) {
    await counter.stop();
    backups.push(backUp(counter));
    await counter.start();
  }
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  for (const shift of restored) await shift.waitForUploads();

  for (const [at, { counter }] of restored.entries()) {
    await counter.kill();
    putBack(counter, backups[at]);
  }
  await Promise.all(restored.map(({ counter }) => counter.start()));
  const started = Date.now();
  await waitFor("a leader", () => leaderAmong(shifts, cloud));
  expect(Date.now() - started).toBeLessThan(10_000);
  const offline = shifts.map(offlineSales);
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  await shifts[0].sell({ "SAFFRON-1G": 1 });
  for (const shift of shifts.slice(1)) {
    await expect(shift.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(/^INSUFFICIENT_COORDINATOR_STOCK: /);
  }
  expect(shifts.map(offlineSales)).toEqual(offline);
  for (const shift of shifts) await shift.waitForUploads();
  expect(soldUnits(cloud, "MILK-1L")).toBe(6);
  expect(soldUnits(cloud, "SAFFRON-1G")).toBe(1);
  const milk = cloud.product("MILK-1L");
  await waitFor("the same stock at every counter", async () => {
    for (const { counter } of shifts) if ((await unitsOnSale(counter, milk)) !== 194) return false;
    return true;
  });
});

/** Each damage, done with the counter closed, and what the message says of it. */
interface Damage {
  kind: string;
  /** What the log must hold first, while the counter runs. */
  prepare?: (counter: Counter, cloud: Cloud) => Promise<void>;
  damage: (file: string, counter: Counter) => void;
  says: RegExp;
}

/** Entries enough for the log to be compacted into a snapshot of its own. */
async function compactTheLog(counter: Counter, cloud: Cloud) {
  const [port, token] = [serverPort(counter), clusterOf(cloud).credential];
  const addEntry = () => postTo(port, "/submit", { token, body: { kind: "Ack", id: "", server_id: "" } });
  for (let round = 0; round < 64; round++) await Promise.all(Array.from({ length: 8 }, addEntry));
  await waitFor(
    "a snapshot",
    () => replicaValue(counter, "SELECT count(*) FROM replica_meta WHERE key='snapshot'") === 1,
  );
}

const DAMAGES: Damage[] = [
  {
    kind: "a byte of the snapshot changed",
    prepare: compactTheLog,
    damage: (file, counter) =>
      counter.home.query(
        `UPDATE replica_meta SET value=CAST(substr(value,1,length(value)-3)||
           CASE WHEN substr(value,-3,1)=X'00' THEN X'01' ELSE X'00' END||substr(value,-2) AS BLOB)
         WHERE key='snapshot'`,
        file,
      ),
    says: /its snapshot cannot be read/,
  },
  {
    kind: "an entry garbled",
    damage: (file, counter) =>
      counter.home.query(
        "UPDATE replica_entries SET entry=X'FFFFFF' WHERE idx=(SELECT MAX(idx)-1 FROM replica_entries)",
        file,
      ),
    says: /entry \d+ cannot be read/,
  },
  {
    kind: "an entry cut",
    damage: (file, counter) =>
      counter.home.query(
        "UPDATE replica_entries SET entry=substr(entry,1,length(entry)/2) WHERE idx=(SELECT MAX(idx) FROM replica_entries)",
        file,
      ),
    says: /entry \d+ cannot be read/,
  },
  {
    kind: "an entry turned to text",
    damage: (file, counter) =>
      counter.home.query(
        "UPDATE replica_entries SET entry=X'FF'||substr(entry,2) WHERE idx=(SELECT MAX(idx)-1 FROM replica_entries)",
        file,
      ),
    says: /entry \d+ cannot be read/,
  },
  {
    kind: "an entry's command opened with [ in place of {",
    damage: (file, counter) =>
      counter.home.query(
        `UPDATE replica_entries SET entry=CAST(substr(entry,1,instr(entry,X'7B')-1)||'['||substr(entry,instr(entry,X'7B')+1) AS BLOB)
         WHERE idx=(SELECT MAX(idx) FROM replica_entries WHERE instr(entry,X'7B')>0)`,
        file,
      ),
    says: /entry \d+ cannot be read/,
  },
  {
    kind: "the hard state garbled",
    damage: (file, counter) =>
      counter.home.query("UPDATE replica_meta SET value=X'FFFF' WHERE key='hard'", file),
    says: /its term, vote and commit cannot be read/,
  },
  {
    kind: "the last entries deleted",
    damage: (file, counter) =>
      counter.home.query(
        "DELETE FROM replica_entries WHERE idx>=(SELECT MAX(idx)-1 FROM replica_entries)",
        file,
      ),
    says: /entries \d+ to \d+ are missing/,
  },
  {
    kind: "entries missing between others",
    damage: (file, counter) =>
      counter.home.query(
        "DELETE FROM replica_entries WHERE idx IN (SELECT idx FROM replica_entries ORDER BY idx DESC LIMIT 2 OFFSET 1)",
        file,
      ),
    says: /entries \d+ to \d+ are missing/,
  },
  {
    kind: "the file cut after a checkpoint",
    damage: (file, counter) => {
      counter.home.query("PRAGMA wal_checkpoint(TRUNCATE)", file);
      truncateSync(file, 4096 * 3);
    },
    says: /the file is no longer a whole database/,
  },
];

const setAside = (counter: Counter) =>
  readdirSync(counter.home.dataFolder).filter((name) => name.includes(".sqlite.damaged-"));

test("a lone counter with a damaged log says which file and what is wrong, and sells again once support sets it aside", async () => {
  const { cloud, counter, shift } = await startShop();
  let sold = 0;
  for (const [index, { kind, prepare, damage, says }] of DAMAGES.entries()) {
    await prepare?.(counter, cloud);
    const outage = cloud.fault("/merchant/pos/counter-sales", { status: 503, times: Infinity });
    await shift.sell({ "MILK-1L": 1 }); // in the log, and not at the cloud
    await counter.stop();
    const file = replicaFile(counter);
    damage(file, counter);
    await counter.start();
    const text = await shift.sell({ "MILK-1L": 1 }).then(
      () => `${kind}: sold`,
      (error: Error) => error.message,
    );
    expect(text, kind).toBe(
      `This counter's copy of the shop's log, ${file}, is damaged: ${text.match(says)?.[0]}. Keep the data folder as it is and call support.`,
    );
    expect(text).not.toMatch(/other counters/);

    await counter.stop();
    outage.clear();
    for (const suffix of ["", "-wal", "-shm"]) {
      const part = `${file}${suffix}`;
      if (existsSync(part)) renameSync(part, `${file}.damaged-${index}${suffix}`);
    }
    await counter.start();
    await shift.sell({ "MILK-1L": 2 });
    await shift.waitForUploads();
    sold += 3;
    expect(soldUnits(cloud, "MILK-1L"), kind).toBe(sold);
  }
});

test("a counter of a mesh sets its damaged log aside and takes the shop's log again from the others", async () => {
  const cloud = await startCloud();
  const [leader, damaged] = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  const milk = cloud.product("MILK-1L");
  // Each damage that a counter meets while the others run on.
  const kinds = DAMAGES.filter(({ prepare }) => !prepare);
  for (const [round, { kind, damage }] of kinds.entries()) {
    await damaged.sell({ "MILK-1L": 1 });
    await damaged.counter.stop();
    damage(replicaFile(damaged.counter), damaged.counter);
    await leader.sell({ "MILK-1L": 2 });

    // It sells through the leader as soon as it hears it, before the leader's log arrives.
    await damaged.counter.start();
    await damaged.sell({ "MILK-1L": 1 });
    expect(setAside(damaged.counter), kind).toHaveLength(round + 1);
    expect(offlineSales(damaged), kind).toBe(0);
    const left = 200 - 4 * (round + 1);
    await waitFor(
      `the shop's stock after ${kind}`,
      async () => (await unitsOnSale(damaged.counter, milk)) === left,
    );
  }
  for (const shift of [leader, damaged]) await shift.waitForUploads();
  expect(soldUnits(cloud, "MILK-1L")).toBe(4 * kinds.length);
});
