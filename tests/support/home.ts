import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Document } from "../../tools/cloud/state";

const PROJECT_ROOT = resolve(import.meta.dirname, "../..");

/** A built program. `BRIMVALE_BUILD_DIR` picks another build, such as a sanitizer's. */
export const builtProgram = (name: string) =>
  resolve(PROJECT_ROOT, process.env.BRIMVALE_BUILD_DIR ?? "build", name);

export interface CloudAddress {
  baseUrl: string;
  caFile: string;
}

/** The home folder of one counter PC. */
export class Home {
  readonly path = mkdtempSync(join(tmpdir(), "brimvale-home-"));
  readonly dataFolder = join(this.path, ".brimvale/pos-desktop");
  readonly databaseFile = join(this.dataFolder, "brimvale-pos.local.sqlite3");

  /** The environment of a program that lives in this folder and talks to this cloud, and to nothing else. */
  environment(cloud: CloudAddress): NodeJS.ProcessEnv {
    const foreign = /^(XDG_|BRIMVALE_|USERPROFILE$)|_proxy$/i;
    return {
      ...Object.fromEntries(Object.entries(process.env).filter(([name]) => !foreign.test(name))),
      HOME: this.path,
      XDG_RUNTIME_DIR: this.path,
      BRIMVALE_API_BASE_URL: cloud.baseUrl,
      SSL_CERT_FILE: cloud.caFile,
      GIO_USE_NETWORK_MONITOR: "base",
      BRIMVALE_NETWORK: "loopback",
    };
  }

  /** Runs SQL on the counter's database (or on another file), also while the counter runs. */
  query(sql: string, file = this.databaseFile): Document[] {
    const options = ["-json", "-bail", "-cmd", ".timeout 10000"];
    const output = execFileSync("sqlite3", [...options, file], {
      input: sql,
      maxBuffer: 1 << 30,
      stdio: "pipe",
    });
    return output.length === 0 ? [] : JSON.parse(output.toString());
  }

  /** The first column of a query's first row. */
  value(sql: string) {
    return Object.values(this.query(sql)[0] ?? {})[0];
  }

  /** The files in which the text can be read. */
  filesHolding(text: string) {
    return readdirSync(this.path, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => join(entry.parentPath, entry.name))
      .filter((file) => readFileSync(file).includes(text));
  }

  /** Whether no program runs in this folder. A copy started while one runs would only raise that one. */
  isFree() {
    const dataFolders = join(this.path, ".local/share");
    const locks = existsSync(dataFolders)
      ? readdirSync(dataFolders).map((name) => join(dataFolders, name))
      : [];
    return [...locks, this.dataFolder]
      .filter((lock) => existsSync(lock))
      .every((lock) => spawnSync("flock", ["--nonblock", lock, "true"]).status === 0);
  }

  remove() {
    rmSync(this.path, { recursive: true, force: true, maxRetries: 3 });
  }
}

/** What a support person who clears "lock files" removes: every `*.lock` file in the folder. */
export function removeLockFiles(folder: string) {
  for (const entry of readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (entry.isFile() && entry.name.endsWith(".lock")) rmSync(join(entry.parentPath, entry.name));
  }
}
