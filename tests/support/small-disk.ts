// A small disk of its own under a counter's data: a tmpfs that only a private mount namespace sees.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, rmSync, statSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { onTestFinished } from "vitest";

export const canMountDisks =
  spawnSync("unshare", ["--mount", "mount", "-t", "tmpfs", "tmpfs", tmpdir()]).status === 0;
export const NEEDS_MOUNTS = "mounting a disk needs root";

export class SmallDisk {
  /** Starts a program where it sees this disk. */
  readonly launcher: string[];
  /** The disk as seen from outside its namespace. */
  readonly contents: string;

  private constructor(
    private readonly folder: string,
    keeperPid: number,
  ) {
    this.launcher = ["nsenter", "--mount", `--target=${keeperPid}`];
    this.contents = `/proc/${keeperPid}/root${folder}`;
  }

  /** `inodes` bounds the files and folders that the disk can hold. */
  static async mountAt(folder: string, { inodes }: { inodes?: number } = {}) {
    mkdirSync(folder, { recursive: true });
    const keeper = spawn("unshare", ["--mount", "sh", "-c", "echo ready; exec cat"]);
    onTestFinished(() => void keeper.kill());
    await once(keeper.stdout, "data");
    const disk = new SmallDisk(folder, keeper.pid as number);
    const options = ["size=24m", ...(inodes ? [`nr_inodes=${inodes}`] : [])].join(",");
    disk.run("mount", "-t", "tmpfs", "-o", options, "tmpfs", folder);
    return disk;
  }

  run(...command: string[]) {
    const [program, ...args] = [...this.launcher, ...command];
    return execFileSync(program, args).toString().trim();
  }

  /** Takes up all but this many bytes. */
  fill(room = 0) {
    spawnSync("dd", ["if=/dev/zero", `of=${this.filler}`, "bs=1M"]);
    truncateSync(this.filler, statSync(this.filler).size - room);
  }

  /** Takes up every inode that is left, so that no file can be made. */
  fillInodes() {
    mkdirSync(this.inodeFiller);
    for (let file = 0; ; file++) {
      try {
        writeFileSync(join(this.inodeFiller, `${file}`), "");
      } catch {
        return;
      }
    }
  }

  makeRoom() {
    rmSync(this.filler, { force: true });
    rmSync(this.inodeFiller, { recursive: true, force: true });
  }

  /** Covers the disk with a read-only view of itself, since one with open files cannot be remounted. */
  protect() {
    this.run("mount", "--bind", "-o", "ro", this.folder, this.folder);
  }

  unprotect() {
    this.run("umount", "--lazy", this.folder);
  }

  private get filler() {
    return join(this.contents, "filler");
  }

  private get inodeFiller() {
    return join(this.contents, "inode-filler");
  }
}
