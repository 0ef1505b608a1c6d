// A shop's only counter whose books went back: put back from a backup, or its database's write-ahead log lost
// in a power cut. Nobody else holds what it sold since, so it tells the owner until an owner has dealt with it.
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { activityOf } from "../../tools/cloud/features/activity";
import { salesOf } from "../../tools/cloud/features/sales";
import { type Cloud, type Counter, openShift, startShop, waitFor } from "../support";
import { backUp, putBack } from "../support/backups";
import { replicaFile } from "../support/peers";

const booksNotice = async (counter: Counter) =>
  ((await counter.call("pos_outbox_status")) as { booksNotice: string }).booksNotice;
const meshNotice = async (counter: Counter) =>
  ((await counter.call("pos_outbox_status")) as { meshNotice: string }).meshNotice;

/** The newest sale's time as the receipts show it: "Wed, Dec 30, 2026  03:02 PM" on this machine's clock. */
function newestSale(counter: Counter): string {
  const at = new Date(`${counter.home.value("SELECT MAX(completed_at) FROM sales").replace(" ", "T")}Z`);
  const date = at.toLocaleDateString("en-US", {
    weekday: "short",
    month: "short",
    day: "numeric",
    year: "numeric",
  });
  const time = at.toLocaleTimeString("en-US", { hour: "2-digit", minute: "2-digit" });
  return `${date}  ${time}`;
}

/** Sales that only this counter can upload, whose uploads fail from now on. */
function failUploads(cloud: Cloud) {
  cloud.fault("/merchant/pos/counter-sales", { status: 503, times: Infinity });
  cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
}

/** The notice stays through a restart until an owner, and only an owner, marks it dealt with. */
async function dealWith(counter: Counter, cloud: Cloud, notice: string) {
  await counter.stop();
  await counter.start();
  expect(await booksNotice(counter)).toBe(notice);
  expect(await counter.refusal("pos_mark_books_gap_dealt_with")).toBe(
    "Only the store owner can mark the missing sales dealt with.",
  );
  await counter.signIn(cloud.users.owner);
  await counter.call("pos_mark_books_gap_dealt_with");
  expect(await booksNotice(counter)).toBe("");
  expect(counter.home.query("SELECT action FROM sync_conflict_audit")).toEqual([
    { action: "BOOKS_GAP_DEALT_WITH" },
  ]);
  await counter.stop();
  await counter.start();
  expect(await booksNotice(counter)).toBe("");
}

// The shop's log holds what the database lost, and gives it back: the sales are in the books and the drawer again,
// and reach the cloud, whether the log took them with the cloud answering or out of reach.
test.each([
  { cloud: "answering, but refusing the uploads", outOfReach: false },
  { cloud: "out of reach", outOfReach: true },
])(
  "a lone counter whose database lost its -wal in a power cut, with the cloud $cloud, takes its sales back from the shop's log",
  async ({ outOfReach }) => {
    const { cloud, counter, shift } = await startShop();
    const sold = [await shift.sell({ "MILK-1L": 1 })];
    await shift.waitForUploads();
    await counter.stop(); // a close writes the log back into the database
    const outage = outOfReach ? cloud.fault("/", { drop: true, times: Infinity }) : undefined;
    if (!outOfReach) failUploads(cloud);
    await counter.start();
    for (let sale = 0; sale < 3; sale++) sold.push(await shift.sell({ "MILK-1L": 1 }));
    // A sale billed before the log was ready after the start is taken into it soon after.
    const inTheLog = "SELECT count(*) FROM mesh_offline_sales WHERE imported=0";
    await waitFor("the shop's log to take the sales", () => counter.home.value(inTheLog) === 0);
    const receipts = counter.home.query("SELECT id, sale_number FROM sales ORDER BY id");
    const { expectedCash } = await shift.summary();

    await counter.kill();
    for (const suffix of ["-wal", "-shm"]) rmSync(`${counter.home.databaseFile}${suffix}`, { force: true });
    expect(counter.home.value("SELECT count(*) FROM sales")).toBeLessThan(sold.length);
    await counter.start();
    outage?.clear();
    const books = "SELECT count(*) FROM sales";
    await waitFor("the sales back in the books", () => counter.home.value(books) === sold.length);
    expect(counter.home.query("SELECT id, sale_number FROM sales ORDER BY id")).toEqual(receipts);
    expect((await shift.summary()).expectedCash).toBe(expectedCash);
    cloud.clearFaults();
    await shift.waitForUploads();
    expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([...sold].sort());
    expect(await booksNotice(counter)).toBe("");
  },
);

// Only the shop's log lost its -wal, while the cloud was out of reach: the database still holds the sales that
// the log confirmed, and the log takes them back at the start, so that the last unit is not sold twice.
test("a lone counter whose log lost its -wal during a cloud outage counts the sales it holds as sold from the start", async () => {
  const { cloud, counter, shift } = await startShop();
  const sold = [await shift.sell({ "MILK-1L": 1 })];
  await shift.waitForUploads();
  await counter.stop(); // a close writes the log's -wal into its file
  await counter.start();
  sold.push(await shift.sell({ "MILK-1L": 1 }));
  await shift.waitForUploads();
  const offline = "SELECT count(*) FROM mesh_offline_sales";
  await waitFor(
    "the shop's log to take the sales",
    () => counter.home.value(`${offline} WHERE imported=0`) === 0,
  );
  const billedOffline = counter.home.value(offline);
  const outage = cloud.fault("/", { drop: true, times: Infinity });
  sold.push(await shift.sell({ "MILK-1L": 4 }), await shift.sell({ "SAFFRON-1G": 1 }));
  expect(counter.home.value(offline)).toBe(billedOffline); // the log confirmed them

  await counter.kill();
  for (const suffix of ["-wal", "-shm"]) rmSync(`${replicaFile(counter)}${suffix}`, { force: true });
  await counter.start();
  const soldOut = /^INSUFFICIENT_COORDINATOR_STOCK: /;
  await expect(shift.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(soldOut);
  sold.push(await shift.sell({ "MILK-1L": 1 }));
  // Nor once the log has taken the sales billed since.
  await waitFor(
    "the shop's log to take the sales",
    () => counter.home.value(`${offline} WHERE imported=0`) === 0,
  );
  sold.push(await shift.sell({ "MILK-1L": 1 }));
  await expect(shift.sell({ "SAFFRON-1G": 1 })).rejects.toThrow(soldOut);
  outage.clear();
  await shift.waitForUploads();
  expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([...sold].sort());
  expect(counter.home.value("SELECT count(*) FROM sales WHERE sync_state<>'SYNCED'")).toBe(0);
});

// Both write-ahead logs lost after the shop's log had written this start into its file: its count of starts
// agrees with the settings folder's, and only how far the log once reached tells of the loss.
test("a lone counter whose database and log both lost their -wal tells the owner that its books may lack sales", async () => {
  const { cloud, counter, shift } = await startShop();
  await shift.sell({ "MILK-1L": 1 });
  await shift.waitForUploads();
  await counter.stop();
  await counter.start();
  const inTheLog = "SELECT count(*) FROM mesh_offline_sales WHERE imported=0";
  await waitFor("the shop's log to take the sales", () => counter.home.value(inTheLog) === 0);
  const newest = newestSale(counter);
  const log = replicaFile(counter);
  for (const file of [counter.home.databaseFile, log])
    counter.home.query("PRAGMA wal_checkpoint(TRUNCATE)", file);
  failUploads(cloud);
  const lost = await shift.sell({ "SAFFRON-1G": 1 });
  await waitFor("the sale in the shop's log", () => counter.home.value(inTheLog) === 0);

  await counter.kill();
  for (const file of [counter.home.databaseFile, log]) {
    for (const suffix of ["-wal", "-shm"]) rmSync(`${file}${suffix}`, { force: true });
  }
  await counter.start();
  const started = Date.now();
  expect(counter.home.value(`SELECT count(*) FROM sales WHERE id='${lost}'`)).toBe(0);
  // Its count of starts shows it at once: the sync status never says synced over the lost sale.
  await waitFor("the sync status to say that its files went back", async () =>
    (await meshNotice(counter)).startsWith("This counter's files went back"),
  );
  expect(Date.now() - started).toBeLessThan(5_000);
  const notice = await waitFor("the notice", async () => (await booksNotice(counter)) || undefined, 30_000);
  expect(notice).toMatch(new RegExp(`the sales made after ${newest} may be missing`));
  expect(await meshNotice(counter)).toBe("");
  await dealWith(counter, cloud, notice);
});

// The database lost the register that was open with its sales, so no register and no sale starts the shop's
// log, which alone tells of the loss: the counter must not look synced until a cashier opens a register.
test("a lone counter whose database lost the open register with its -wal tells the owner before any register opens", async () => {
  const { cloud, counter, shift: earlier } = await startShop();
  await earlier.sell({ "MILK-1L": 1 });
  await earlier.waitForUploads();
  await earlier.close();
  await counter.stop();
  counter.home.query("PRAGMA wal_checkpoint(TRUNCATE)"); // the database's last checkpoint: no register open
  await counter.start();
  const shift = await openShift(counter);
  failUploads(cloud);
  const lost = await shift.sell({ "SAFFRON-1G": 1 });
  const inTheLog = "SELECT count(*) FROM mesh_offline_sales WHERE imported=0";
  await waitFor("the sale in the shop's log", () => counter.home.value(inTheLog) === 0);

  await counter.kill();
  for (const file of [counter.home.databaseFile, replicaFile(counter)]) {
    for (const suffix of ["-wal", "-shm"]) rmSync(`${file}${suffix}`, { force: true });
  }
  await counter.start();
  expect(counter.home.value(`SELECT count(*) FROM sales WHERE id='${lost}'`)).toBe(0);
  expect(counter.home.value("SELECT count(*) FROM register_sessions WHERE status='OPEN'")).toBe(0);
  const notice = await waitFor("the notice", async () => (await booksNotice(counter)) || undefined, 30_000);
  expect(notice).toMatch(new RegExp(`the sales made after ${newestSale(counter)} may be missing`));
});

test("a lone counter put back from its backup tells the owner since when its books may lack sales", async () => {
  const { cloud, counter, shift } = await startShop();
  await shift.sell({ "MILK-1L": 1 });
  await shift.waitForUploads();
  await counter.stop();
  const backup = mkdtempSync(join(tmpdir(), "brimvale-backup-"));
  onTestFinished(() => rmSync(backup, { recursive: true, force: true }));
  cpSync(counter.home.dataFolder, backup, { recursive: true });
  const newest = newestSale(counter);
  await counter.start();
  failUploads(cloud);
  await shift.sell({ "SAFFRON-1G": 1 });
  expect(await booksNotice(counter)).toBe("");

  await counter.kill();
  rmSync(counter.home.dataFolder, { recursive: true, force: true });
  cpSync(backup, counter.home.dataFolder, { recursive: true });
  await counter.start();
  const notice = await waitFor("the notice", async () => (await booksNotice(counter)) || undefined);
  expect(notice).toMatch(
    new RegExp(`^This counter was put back from a backup .* the sales made after ${newest} may be missing`),
  );
  await dealWith(counter, cloud, notice);
});

test("a counter put back from its backups delivers again what the cloud holds, under whatever sequence, and sells on", async () => {
  const { cloud, counter, shift } = await startShop();
  const putBackFrom = async (copy: string) => {
    await counter.kill();
    putBack(counter, copy);
    await counter.start();
  };
  // A cart whose events the cloud takes up to the second, while the copy holds only the first.
  await shift.scan({ "MILK-1L": 1 });
  await shift.waitForActivity();
  await counter.stop();
  const first = backUp(counter);
  await counter.start();
  await shift.scan({ "MILK-1L": 2 });
  await shift.waitForActivity();
  await putBackFrom(first);

  // Its next event waits in the second copy under the cloud's second sequence; the cloud takes it as the third.
  const outage = cloud.fault("/merchant/pos/activity/events", { status: 503, times: Infinity });
  await shift.scan({ "MILK-1L": 3 });
  await counter.stop();
  const second = backUp(counter);
  await counter.start();
  outage.clear();
  await shift.waitForActivity();
  const [cart] = Object.values(activityOf(cloud.state).sessions);
  expect(cart.sequence).toBe(3);
  await putBackFrom(second);

  const sold = [await shift.sell({ "MILK-1L": 3 }), await shift.sell({ "RICE-5KG": 1 })];
  await shift.waitForUploads();
  await shift.waitForActivity();
  expect(sold.every((id) => salesOf(cloud.state)[id])).toBe(true);
  expect(counter.value("SELECT message FROM desktop_activity_status")).toBeNull();
});
