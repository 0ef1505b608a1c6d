// A disk that is full or read-only gives a clear error, loses no sale, and selling resumes afterwards.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { beforeEach, expect, onTestFinished, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import type { Document } from "../../tools/cloud/state";
import { openShift, startCloud, waitFor } from "../support";
import { Counter } from "../support/counter";
import { COUNT_SEEDS, unitsOnSale } from "../support/peers";
import { canMountDisks, NEEDS_MOUNTS, SmallDisk } from "../support/small-disk";

const FULL = /database or disk is full|disk I\/O error/;
const READ_ONLY = /readonly database|unable to open database file/;

beforeEach(({ skip }) => skip(!canMountDisks, NEEDS_MOUNTS));

async function startShopOnSmallDisk() {
  const cloud = await startCloud();
  const counter = new Counter(cloud, { speed: 50 });
  onTestFinished(() => counter.dispose());
  const { dataFolder } = counter.home;
  const disk = await SmallDisk.mountAt(dataFolder);
  counter.options.launcher = disk.launcher;
  await counter.start();
  await counter.call("pos_device_id");
  await counter.signIn(cloud.users.cashier, true);
  await counter.call("pos_pull_catalog");
  const shift = await openShift(counter);

  const inEachDatabase = (sql: string, names = /\.sqlite3?$/) =>
    readdirSync(disk.contents)
      .filter((name) => names.test(name))
      .map((name) => disk.run("sqlite3", "-cmd", ".timeout 10000", join(dataFolder, name), sql));

  /** Leaves this much room, and none inside the write-ahead logs. */
  function fillDisk(room = 0) {
    inEachDatabase("PRAGMA wal_checkpoint(TRUNCATE)");
    disk.fill(room);
  }

  /** Each sale is of one litre of milk. */
  async function expectExactly(sales: string[]) {
    const listed = (): Promise<Document[]> => counter.call("pos_list_local_sales");
    await waitFor("the uploads", async () => (await listed()).every((sale) => sale.syncState === "SYNCED"));
    expect((await listed()).map(({ saleId }) => saleId).sort()).toEqual(sales.toSorted());
    expect(Object.keys(salesOf(cloud.state))).toEqual(sales);
    expect(await unitsOnSale(counter, cloud.product("MILK-1L"))).toBe(200 - sales.length);
    expect(inEachDatabase("PRAGMA integrity_check")).toEqual(["ok", "ok"]);
  }

  await waitFor("the first stock", () => inEachDatabase(COUNT_SEEDS, /^counter-cluster.*\.sqlite$/)[0] > "0");
  const sales = [await shift.sell({ "MILK-1L": 1 })];
  await expectExactly(sales);
  return { cloud, counter, shift, disk, sales, fillDisk, expectExactly };
}

test("wherever in a sale the disk runs full, the error says so and the same sale completes later", async () => {
  const { counter, shift, disk, sales, fillDisk, expectExactly } = await startShopOnSmallDisk();
  counter.options.speed = 1; // no worker competes for the room
  await counter.restart();

  const errors = new Set<string>();
  for (let room = 0, failed = true; failed; room += 8192) {
    await counter.call("pos_lan_stock");
    const input = await shift.checkout({ "MILK-1L": 1 });
    fillDisk(room);
    const press = () => counter.call("pos_complete_sale", { input }).then(() => "", String);
    const outcomes = [await press(), await press()].filter(Boolean);
    for (const error of outcomes) errors.add(error);
    failed = outcomes.length > 0;
    disk.makeRoom();
    sales.push((await shift.complete(input)).saleId);
  }
  for (const error of errors) expect(error).toMatch(FULL);
  for (const stage of [/^Error: [^[]/, /Sale verification pending/, /Sale confirmed; receipt recovery/]) {
    expect([...errors]).toContainEqual(expect.stringMatching(stage));
  }

  counter.options.speed = 50;
  await counter.restart();
  await expectExactly(sales);
});

test.each([
  { trouble: "full", error: FULL },
  { trouble: "read-only", error: READ_ONLY },
])("on a $trouble disk nothing is half done, neither at the counter nor at the start", async (kind) => {
  const { cloud, counter, shift, disk, sales, fillDisk, expectExactly } = await startShopOnSmallDisk();
  const [begin, end] =
    kind.trouble === "full"
      ? [() => fillDisk(), () => disk.makeRoom()]
      : [() => disk.protect(), () => disk.unprotect()];
  const input = await shift.checkout({ "MILK-1L": 1 });
  const before = await shift.record();
  begin();
  await expect(shift.scan({ "RICE-5KG": 1 })).rejects.toThrow(kind.error);
  await expect(shift.hold()).rejects.toThrow(kind.error);
  await expect(shift.complete(input)).rejects.toThrow(kind.error);
  expect(await shift.record()).toEqual(before);
  end();
  sales.push((await shift.complete(input)).saleId);

  cloud.goOffline();
  sales.push(await shift.sell({ "MILK-1L": 1 }));
  await counter.stop();
  begin();
  const failure = await counter
    .start()
    .then(() => shift.sell({ "MILK-1L": 1 }))
    .catch(String);
  expect(failure).toMatch(kind.error);
  end();
  cloud.goOnline();
  await counter.restart();
  sales.push(await shift.sell({ "MILK-1L": 1 }));
  await expectExactly(sales);
});

test.each([
  { trouble: "with no free inode", reason: "No space left on device", began: false },
  { trouble: "read-only", reason: "Read-only file system", began: true },
])(
  "a start refused on a $trouble disk names the system's reason and the file",
  async ({ trouble, reason, began }) => {
    const cloud = await startCloud();
    const counter = new Counter(cloud);
    onTestFinished(() => counter.dispose());
    const { dataFolder, databaseFile } = counter.home;
    const disk = await SmallDisk.mountAt(dataFolder, { inodes: 400 });
    counter.options.launcher = disk.launcher;
    // A database that is there already, or the one that the first start makes.
    if (began) {
      await counter.start();
      await counter.call("pos_device_id");
      await counter.stop();
    }

    if (trouble === "read-only") disk.protect();
    else disk.fillInodes();
    const failure = await counter.start().catch(String);
    expect(failure).toContain(`Brimvale POS cannot start: `);
    expect(failure).toContain(`: ${reason} (${databaseFile})`);
  },
);
