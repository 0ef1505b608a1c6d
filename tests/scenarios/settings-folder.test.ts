// A settings folder that cannot be written stops no sale. The counter keeps its count of starts there, beside
// the one in its log, and says on its sync status what it cannot write.
import { cpSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { type Counter, startShop, waitFor } from "../support";
import { canMountDisks, NEEDS_MOUNTS, SmallDisk } from "../support/small-disk";

const status = async (counter: Counter) =>
  (await counter.call("pos_outbox_status")) as { meshNotice: string; booksNotice: string };

/** The folder of this program's settings, where its count of starts lies. */
function settingsFolder(counter: Counter) {
  const config = join(counter.home.path, ".config");
  const [folder] = readdirSync(config).filter((name) =>
    readdirSync(join(config, name)).some((file) => file.endsWith(".starts")),
  );
  return join(config, folder);
}

// A sale billed before the log was ready is taken into it soon after.
const inTheLog = (counter: Counter) =>
  counter.home.value("SELECT count(*) FROM mesh_offline_sales WHERE imported=0") === 0;

const startsFile = (folder: string) => readdirSync(folder).filter((name) => name.endsWith(".starts"))[0];

const startsKept = (folder: string) => readFileSync(join(folder, startsFile(folder)), "utf8");

test.for([
  {
    trouble: "read-only",
    losesItsCount: false,
    spoil: (disk: SmallDisk) => disk.protect(),
    says: "Read-only",
  },
  { trouble: "full", losesItsCount: true, spoil: (disk: SmallDisk) => disk.fill(), says: "No space" },
  {
    trouble: "out of inodes",
    losesItsCount: true,
    spoil: (disk: SmallDisk) => disk.fillInodes(),
    says: "No space",
  },
])(
  "a counter whose settings folder is $trouble sells on, says what it cannot write, and is not taken as put back",
  async ({ losesItsCount, spoil, says }, { skip }) => {
    skip(!canMountDisks, NEEDS_MOUNTS);
    const { counter, shift } = await startShop();
    await shift.sell({ "MILK-1L": 1 });
    await counter.stop();
    const settings = settingsFolder(counter);
    const startsBefore = Number(startsKept(settings));

    // A disk of its own in the settings folder's place, that only the counter sees.
    const disk = await SmallDisk.mountAt(settings, { inodes: 64 });
    cpSync(settings, disk.contents, { recursive: true });
    // A full disk's owner may have deleted what looked small and unimportant.
    if (losesItsCount) rmSync(join(disk.contents, startsFile(settings)));
    spoil(disk);
    counter.options.launcher = disk.launcher;
    const troubledStarts = 3;
    for (let start = 0; start < troubledStarts; start++) {
      await counter.start();
      await shift.sell({ "MILK-1L": 1 });
      const { meshNotice } = await status(counter);
      expect(meshNotice).toMatch(
        /^The settings folder cannot be written \(.+\): this counter sells on, but /,
      );
      expect(meshNotice).toContain(says);
      await waitFor("the shop's log to take its sales", () => inTheLog(counter));
      await counter.stop();
    }

    // Writable again, and still holding the count of starts from before the trouble.
    counter.options.launcher = [];
    await counter.start();
    await shift.sell({ "MILK-1L": 1 });
    expect(await status(counter)).toMatchObject({ meshNotice: "", booksNotice: "" });
    expect(Number(startsKept(settings))).toBe(startsBefore + troubledStarts + 1);
    await shift.waitForUploads();
    expect(counter.home.value("SELECT count(*) FROM sales")).toBe(2 + troubledStarts);
  },
);
