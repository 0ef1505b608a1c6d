// A counter whose copy of the shop's log is damaged on the disk: alone it says which file and what is wrong; in
// a mesh it sets the file aside and takes the shop's log again from the others.
import {
  closeSync,
  existsSync,
  openSync,
  readdirSync,
  readSync,
  renameSync,
  statSync,
  truncateSync,
  writeSync,
} from "node:fs";
import { expect, test } from "vitest";
import { type Cloud, type Counter, startCloud, startShop, waitFor } from "../support";
import {
  clusterOf,
  leaderFirst,
  postTo,
  replicaFile,
  replicaValue,
  serverPort,
  startMesh,
  unitsOnSale,
} from "../support/peers";
import { offlineSales, soldUnits } from "../support/shop-log";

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
  await waitFor("the counter to lead its log", async () => (await addEntry()).status === 200);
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
  // SQLite passes over these until a statement, or a write, needs them.
  ...[
    { field: "schema format", offset: 47, bit: 0x01 },
    { field: "write version", offset: 18, bit: 0x01 },
    // Every page is then read with a wrong size: "database disk image is malformed".
    { field: "bytes kept back on each page", offset: 20, bit: 0x08 },
  ].map(({ field, offset, bit }) => ({
    kind: `a bit of the header's ${field} flipped`,
    damage: (file: string, counter: Counter) => {
      counter.home.query("PRAGMA wal_checkpoint(TRUNCATE)", file);
      flipBit(file, offset, bit);
    },
    says: /its header cannot be read/,
  })),
  {
    kind: "the file cut after a checkpoint",
    damage: (file, counter) => {
      counter.home.query("PRAGMA wal_checkpoint(TRUNCATE)", file);
      truncateSync(file, 4096 * 3);
    },
    says: /the file is no longer a whole database/,
  },
];

function flipBit(file: string, offset: number, bit: number) {
  const handle = openSync(file, "r+");
  const byte = Buffer.alloc(1);
  readSync(handle, byte, 0, 1, offset);
  byte[0] ^= bit;
  writeSync(handle, byte, 0, 1, offset);
  closeSync(handle);
}

const meshNotice = async (counter: Counter) =>
  ((await counter.call("pos_outbox_status")) as { meshNotice: string }).meshNotice;

const setAside = (counter: Counter) =>
  readdirSync(counter.home.dataFolder).filter((name) => name.includes(".sqlite.damaged-"));

test("a lone counter with a damaged log says which file and what is wrong, and sells again once support sets it aside", async () => {
  const { cloud, counter, shift } = await startShop();
  let sold = 0;
  for (const [index, { kind, prepare, damage, says }] of DAMAGES.entries()) {
    await prepare?.(counter, cloud);
    const outage = cloud.fault("/merchant/pos/counter-sales", { status: 503, times: Infinity });
    await shift.sell({ "MILK-1L": 1 }); // in the log, and not at the cloud
    // A sale billed before the log was ready after the start is taken into it soon after.
    const billedOffline = "SELECT count(*) FROM mesh_offline_sales WHERE imported=0";
    await waitFor("the shop's log to take the sale", () => counter.home.value(billedOffline) === 0);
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
  // The leader commits a sale with the third counter's word alone, and a log taken again from the leader may
  // hold all else in its snapshot: each damage needs entries of commands (the sale, and the cloud's answer to
  // it) beyond that snapshot.
  const commands = "SELECT count(*) FROM replica_entries WHERE instr(entry,X'7B')>0";
  const holdsCommands = () => Number(replicaValue(damaged.counter, commands)) >= 2;
  for (const [round, { kind, damage, says }] of kinds.entries()) {
    await damaged.sell({ "MILK-1L": 1 });
    await waitFor("the sale in this counter's log", holdsCommands);
    await damaged.counter.stop();
    const file = replicaFile(damaged.counter);
    damage(file, damaged.counter);
    await leader.sell({ "MILK-1L": 2 });

    // It sells through the leader as soon as it hears it, before the leader's log arrives.
    await damaged.counter.start();
    await damaged.sell({ "MILK-1L": 1 });
    expect(setAside(damaged.counter), kind).toHaveLength(round + 1);
    expect(offlineSales(damaged), kind).toBe(0);
    // The owner reads on the sync status what was damaged and where the file went.
    const aside = setAside(damaged.counter)
      .filter((name) => !/-(wal|shm)$/.test(name))
      .sort()
      .at(-1);
    expect(await meshNotice(damaged.counter), kind).toBe(
      `This counter's copy of the shop's log, ${file}, is damaged: ${(await meshNotice(damaged.counter)).match(says)?.[0]}. It was set aside as ${damaged.counter.home.dataFolder}/${aside}, and this counter takes the shop's log again from the other counters.`,
    );
    const left = 200 - 4 * (round + 1);
    await waitFor(
      `the shop's stock after ${kind}`,
      async () => (await unitsOnSale(damaged.counter, milk)) === left,
    );
  }
  for (const shift of [leader, damaged]) await shift.waitForUploads();
  expect(soldUnits(cloud, "MILK-1L")).toBe(4 * kinds.length);
});

test("a counter of a mesh that finds its log damaged on a write sets it aside and takes the shop's log again", async () => {
  const cloud = await startCloud();
  const [leader, damaged] = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  await damaged.sell({ "MILK-1L": 1 });
  await damaged.counter.stop();
  // The list of free pages now starts past the end of the file: every read passes, and the write that needs
  // a new page fails "database disk image is malformed".
  const file = replicaFile(damaged.counter);
  damaged.counter.home.query("PRAGMA wal_checkpoint(TRUNCATE)", file);
  const handle = openSync(file, "r+");
  const freeList = Buffer.alloc(8);
  freeList.writeUInt32BE(statSync(file).size / 4096 + 40, 0);
  freeList.writeUInt32BE(1, 4);
  writeSync(handle, freeList, 0, 8, 32);
  closeSync(handle);
  await damaged.counter.start();

  let sold = 1;
  for (let sale = 0; sale < 40 && setAside(damaged.counter).length === 0; sale++) {
    await leader.sell({ "MILK-1L": 1 });
    sold++;
  }
  await waitFor("the damaged log to be set aside", () => setAside(damaged.counter).length > 0);
  await damaged.sell({ "MILK-1L": 1 });
  sold++;
  expect(await meshNotice(damaged.counter)).toMatch(
    new RegExp(
      `^This counter's copy of the shop's log, ${file}, is damaged: the file is no longer a whole database\\. It was set aside as .*, and this counter takes the shop's log again from the other counters\\.$`,
    ),
  );
  expect(offlineSales(damaged)).toBe(0);
  const milk = cloud.product("MILK-1L");
  await waitFor("the shop's stock", async () => (await unitsOnSale(damaged.counter, milk)) === 200 - sold);
  for (const shift of [leader, damaged]) await shift.waitForUploads();
  expect(soldUnits(cloud, "MILK-1L")).toBe(sold);
});
