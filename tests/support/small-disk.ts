// A small disk of its own under a counter's data: a tmpfs that only a private mount namespace sees.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, rmSync, statSync, truncateSync } from "node:fs";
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

  static async mountAt(folder: string) {
    mkdirSync(folder, { recursive: true });
    const keeper = spawn("unshare", ["--mount", "sh", "-c", "echo ready; exec cat"]);
    onTestFinished(() => void keeper.kill());
    await once(keeper.stdout, "data");
    const disk = new SmallDisk(folder, keeper.pid as number);
    disk.run("mount", "-t", "tmpfs", "-o", "size=24m", "tmpfs", folder);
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

  makeRoom() {
    rmSync(this.filler);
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
}
