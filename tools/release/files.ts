// How the release tool writes a file: a new file beside the old, renamed over it, so that a file is always the old
// one or the new one whole, and a symbolic link in its place is replaced rather than written through.
import {
  closeSync,
  constants,
  fchmodSync,
  fchownSync,
  fsyncSync,
  openSync,
  readFileSync,
  renameSync,
  rmSync,
  writeSync,
} from "node:fs";
import { basename, dirname, join } from "node:path";

export interface Owner {
  uid: number;
  gid: number;
}

/** Makes what was renamed into the folder last through a power cut too. */
export function syncFolder(folder: string) {
  const descriptor = openSync(folder, constants.O_RDONLY | constants.O_DIRECTORY);
  try {
    fsyncSync(descriptor);
  } finally {
    closeSync(descriptor);
  }
}

/** Writes `target` anew with `bytes`, readable as `mode` says, and given to `owner` when one is named. */
export function replaceFile(target: string, bytes: string | Buffer, mode = 0o644, owner?: Owner) {
  const part = join(dirname(target), `.${basename(target)}.part`);
  rmSync(part, { force: true }); // left by a run that was killed; a link there is removed, not followed
  const descriptor = openSync(
    part,
    constants.O_WRONLY | constants.O_CREAT | constants.O_EXCL | constants.O_NOFOLLOW,
    mode,
  );
  try {
    try {
      writeWhole(descriptor, typeof bytes === "string" ? Buffer.from(bytes) : bytes);
      fchmodSync(descriptor, mode); // whatever the umask
      if (owner) fchownSync(descriptor, owner.uid, owner.gid);
      fsyncSync(descriptor);
    } finally {
      closeSync(descriptor);
    }
    renameSync(part, target);
  } catch (error) {
    rmSync(part, { force: true });
    throw error;
  }
  syncFolder(dirname(target));
}

// A write may take fewer bytes than it was given, as on a nearly full disk; the rest is written after them.
function writeWhole(descriptor: number, bytes: Buffer) {
  for (let written = 0; written < bytes.length; ) {
    const taken = writeSync(descriptor, bytes, written);
    if (taken <= 0) throw new Error(`Only ${written} of ${bytes.length} bytes could be written`);
    written += taken;
  }
}

/** Renames `file` to `target`, also across file systems, where the copy is made beside the target. */
export function moveInto(file: string, target: string, mode = 0o644) {
  try {
    renameSync(file, target);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== "EXDEV") throw error;
    replaceFile(target, readFileSync(file), mode);
    rmSync(file);
  }
}
