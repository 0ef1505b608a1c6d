import { execSync, spawn, spawnSync } from "node:child_process";
import {
  cpSync,
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { SETTINGS_FILE } from "../../tools/release/release-settings";

const ROOT = resolve(import.meta.dirname, "../..");
const OWN = [
  "-DBRIMVALE_API_HOST=api.shop.example",
  "-DBRIMVALE_UPDATE_HOST=downloads.shop.example",
  "-DBRIMVALE_APPLICATION_ID=example.shop.pos",
];

/**
 * A maker's checkout, in which the tool's two steps run as ./make runs them: a key, a package.json, and a build
 * folder with a tiny program and the settings it was built with. A stand-in for minisign lists what dist/ holds
 * while it signs, and fails when asked to.
 */
function checkout() {
  const maker = mkdtempSync(join(tmpdir(), "brimvale-maker-"));
  onTestFinished(() => rmSync(maker, { recursive: true, force: true }));
  const key = join(maker, "release.key");
  writeFileSync(key, "");
  const build = join(maker, "build-installer");
  mkdirSync(join(build, "src/base"), { recursive: true });
  execSync(`c++ -xc++ - -o "${join(build, "brimvale-pos")}"`, { input: "int main() {}" });
  const bin = join(maker, "bin");
  const temporary = join(maker, "tmp");
  mkdirSync(bin);
  mkdirSync(temporary);
  writeFileSync(
    join(bin, "minisign"),
    `#!/bin/sh
[ "$1" = -S ] || exit 0
find dist -type f >>signing.log 2>/dev/null
[ -z "$REFUSE" ] || exit 1
for last; do :; done
sha256sum <"$last" | cut -c1-64 >"$last.minisig"
`,
    { mode: 0o755 },
  );

  /** package.json and the build are of this version. */
  const version = (text: string) => {
    writeFileSync(join(maker, "package.json"), JSON.stringify({ version: text }));
    writeFileSync(
      join(build, "src/base/settings.cpp"),
      `kVersion = "${text}";\nkApplicationId = "example.shop.pos";\nkUpdateHost = "downloads.shop.example";\n`,
    );
  };
  const tool = (args: string[], env: Record<string, string> = {}) =>
    spawnSync(join(ROOT, "node_modules/.bin/tsx"), [join(ROOT, "tools/release/main.ts"), ...args], {
      cwd: maker,
      encoding: "utf8",
      env: { ...process.env, ...environmentIn(maker), ...env },
    });
  const settings = (...args: string[]) => tool(["settings", key, ...args]);
  const pack = (args: string[] = OWN, env: Record<string, string> = {}) =>
    tool(["package", build, key, key, ...args], env);
  return { maker, key, build, temporary, version, settings, pack, files: () => filesIn(join(maker, "dist")) };
}

/** The stand-in minisign and a temporary folder of the checkout's own. */
const environmentIn = (maker: string) => ({
  PATH: `${join(maker, "bin")}:${process.env.PATH}`,
  TMPDIR: join(maker, "tmp"),
});

/** Every file under the folder, with its text. */
function filesIn(folder: string): Record<string, string> {
  if (!existsSync(folder)) return {};
  const names = readdirSync(folder, { recursive: true, encoding: "utf8" }).sort();
  return Object.fromEntries(
    names
      .filter((name) => !lstatSync(join(folder, name)).isDirectory())
      .map((name) => [name, readFileSync(join(folder, name), "utf8")]),
  );
}

test("a version that counters would not take, or that is not above every release, is refused before it builds", () => {
  const { maker, version, settings, files } = checkout();
  const refusedVersions: unknown[] = [
    "2.6.0$(touch PWNED)",
    "2.6.0\ntouch PWNED",
    "2.4",
    "v2.5.0",
    " 2.5.0",
    "02.5.0",
    "2.5.0-rc.1",
    "2.5.0+7",
    "18446744073709551616.0.0",
    260,
  ];
  for (const wrong of refusedVersions) {
    writeFileSync(join(maker, "package.json"), JSON.stringify({ version: wrong }));
    expect(settings(...OWN), String(wrong)).toMatchObject({
      status: 1,
      stdout: "",
      stderr:
        `The version in package.json, ${JSON.stringify(wrong)}, is not one that counters take: give three ` +
        'whole numbers joined by dots, as 1.4.0, without a leading zero, a "v", a blank or anything after the third\n',
    });
  }

  mkdirSync(join(maker, "dist/manifests"), { recursive: true });
  for (const kept of ["2.9.0", "2.10.0"])
    writeFileSync(join(maker, `dist/manifests/update-${kept}.json`), JSON.stringify({ version: kept }));
  const below = (wanted: string) =>
    `${wanted} is below 2.10.0, released before (dist/manifests/update-2.10.0.json): counters that run 2.10.0 ` +
    `would never take it, and uploading its manifest would withdraw 2.10.0. Raise the version in package.json ` +
    "above 2.10.0\n";
  const cases: [string, string[], string][] = [
    ["2.9.1", [], below("2.9.1")],
    ["2.0.1", ["--replace"], below("2.0.1")],
    [
      "2.10.0",
      [],
      "2.10.0 was released before (dist/manifests/update-2.10.0.json). Counters that downloaded it",
    ],
  ];
  for (const [wanted, args, refusal] of cases) {
    version(wanted);
    expect(settings(...args, ...OWN), wanted).toMatchObject({
      status: 1,
      stderr: expect.stringContaining(refusal),
    });
  }
  version("2.10.0");
  expect(settings("--replace", ...OWN)).toMatchObject({ status: 0, stdout: `${OWN.join("\0")}\0` });
  version("18446744073709551615.0.0");
  expect(settings(...OWN)).toMatchObject({ status: 0 });

  writeFileSync(
    join(maker, "dist/manifests/update-2.11.0.json"),
    '{"version": "2.11.0", "version": "9.0.0"}',
  );
  expect(settings(...OWN)).toMatchObject({
    status: 1,
    stderr: "dist/manifests/update-2.11.0.json gives version twice: it is no manifest that this tool wrote\n",
  });
  expect(Object.keys(files())).toEqual([
    "manifests/update-2.10.0.json",
    "manifests/update-2.11.0.json",
    "manifests/update-2.9.0.json",
  ]);
  expect(existsSync(join(maker, SETTINGS_FILE))).toBe(false);
});

test("a first release writes its settings once signed, and dist/ never holds an unsigned installer", () => {
  const { maker, build, version, pack, files } = checkout();
  version("1.2.0");
  expect(pack(OWN, { REFUSE: "1" })).toMatchObject({
    status: 1,
    stderr: expect.stringContaining(
      `minisign could not sign the installer with ${join(maker, "release.key")}: the password was wrong, or the ` +
        "file is no minisign secret key. Nothing was released; run the tool again",
    ),
  });
  expect(readFileSync(join(maker, "signing.log"), "utf8")).toBe("");
  expect(existsSync(join(maker, SETTINGS_FILE))).toBe(false);
  expect(files()).toEqual({});

  expect(pack()).toMatchObject({
    status: 0,
    stdout: expect.stringContaining("dist/manifests/update-1.2.0.json"),
  });
  expect(readFileSync(join(maker, "signing.log"), "utf8")).toBe("");
  expect(JSON.parse(readFileSync(join(maker, SETTINGS_FILE), "utf8"))).toMatchObject({
    BRIMVALE_UPDATE_HOST: "downloads.shop.example",
  });
  const released = files();
  expect(Object.keys(released)).toEqual([
    "manifests/update-1.2.0.json",
    "pos-desktop/brimvale-pos-1.2.0-linux-x86_64.run",
    "pos-desktop/brimvale-pos-1.2.0-linux-x86_64.run.minisig",
    "pos-desktop/update.json",
  ]);
  expect(released["manifests/update-1.2.0.json"]).toBe(released["pos-desktop/update.json"]);
  expect(JSON.parse(released["pos-desktop/update.json"])).toMatchObject({ version: "1.2.0" });
  expect(readdirSync(build).filter((name) => name.startsWith("."))).toEqual([]);
});

test("a version that dist/ holds already is built again only when the maker says so", () => {
  const { version, settings, pack } = checkout();
  version("1.2.0");
  expect(pack().status).toBe(0);
  expect(settings(...OWN)).toMatchObject({
    status: 1,
    stderr: expect.stringContaining(
      'refuse another build of 1.2.0 as "Release changed": raise the version in package.json, or give ' +
        "--replace to build 1.2.0 again",
    ),
  });
  expect(settings("--replace", ...OWN)).toMatchObject({ status: 0, stdout: `${OWN.join("\0")}\0` });
});

/** The version that dist/ serves whole: the manifest, its copy, and the installer and signature it names. */
function servedVersion(dist: Record<string, string>) {
  const manifest = dist["pos-desktop/update.json"];
  if (!manifest) return undefined;
  const { version, platforms } = JSON.parse(manifest);
  const installer = `pos-desktop/brimvale-pos-${version}-linux-x86_64.run`;
  const { sha256 } = platforms["linux-x86_64"];
  const whole =
    dist[`manifests/update-${version}.json`] === manifest &&
    dist[installer] !== undefined &&
    dist[`${installer}.minisig`] === `${sha256}\n`;
  return whole ? version : undefined;
}

const TOOL = [join(ROOT, "node_modules/.bin/tsx"), join(ROOT, "tools/release/main.ts")];

/** Runs the tool in a checkout; with `killAt`, kills it just before its `killAt`th change to the disk. */
function runIn(copy: string, args: string[], killAt?: number) {
  const preload = killAt ? ["--import", join(ROOT, "tests/support/killed-at-step.ts")] : [];
  const run = spawn(TOOL[0], [...preload, TOOL[1], ...args], {
    cwd: copy,
    env: { ...process.env, ...environmentIn(copy), KILL_AT_STEP: String(killAt) },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  run.stderr?.on("data", (piece) => {
    stderr += piece;
  });
  return new Promise<{ status: number | null; stderr: string }>((done) =>
    run.on("close", (status) => done({ status, stderr })),
  );
}

test("a release killed at any step leaves the previous one whole, and the next run clears what it left", async () => {
  const { maker, key, version, pack, files } = checkout();
  version("1.1.0");
  expect(pack().status).toBe(0);
  const previous = files();
  const isPrevious = (dist: Record<string, string>) => JSON.stringify(dist) === JSON.stringify(previous);
  const keepsPrevious = (dist: Record<string, string>) =>
    Object.entries(previous).every(([name, bytes]) => dist[name] === bytes);
  const namesBut = (dist: Record<string, string>, version: string) =>
    Object.keys(dist).filter((name) => !name.includes(version));

  for (const wanted of ["1.2.0", "1.1.0"]) {
    version(wanted);
    const replace = wanted === "1.1.0" ? ["--replace"] : [];
    const packageIn = (copy: string) => [
      "package",
      join(copy, "build-installer"),
      key,
      key,
      ...replace,
      ...OWN,
    ];

    /** Whether the run was killed at that step; a later run then clears what it left. */
    const killedAt = async (step: number) => {
      const copy = mkdtempSync(`${maker}-`);
      onTestFinished(() => rmSync(copy, { recursive: true, force: true }));
      cpSync(maker, copy, { recursive: true });
      const dist = join(copy, "dist");
      const { status, stderr } = await runIn(copy, packageIn(copy), step);
      if (status === 0) {
        expect(servedVersion(filesIn(dist))).toBe(wanted);
        return false;
      }
      expect(status, `${stderr} at step ${step}`).toBe(128 + 9);
      const cut = filesIn(dist);
      if (!replace.length)
        expect(keepsPrevious(cut) || servedVersion(cut) === wanted, `cut at ${step}`).toBe(true);

      await runIn(copy, ["settings", key, ...replace, ...OWN]);
      const after = filesIn(dist);
      const out = servedVersion(after) === wanted && !isPrevious(after);
      expect(isPrevious(after) || out, `after a cut at ${step}`).toBe(true);
      expect(namesBut(after, "1.2.0"), `after a cut at ${step}`).toEqual(Object.keys(previous));
      expect(readdirSync(dist), `after a cut at ${step}`).toEqual(["manifests", "pos-desktop"]);
      expect(readdirSync(join(copy, "tmp")).filter((name) => name.startsWith("brimvale-"))).toEqual([]);

      await runIn(copy, packageIn(copy));
      expect(servedVersion(filesIn(dist)), `a later release after a cut at ${step}`).toBe(wanted);
      const leftovers = readdirSync(join(copy, "build-installer")).filter((name) => name.startsWith("."));
      expect(leftovers, `a later release after a cut at ${step}`).toEqual([]);
      return true;
    };

    let steps = 0;
    for (let done = false; !done; steps += 2) {
      const batch = Array.from({ length: 2 }, (_, i) => killedAt(steps + i + 1));
      done = (await Promise.all(batch)).includes(false);
    }
    expect(steps).toBeGreaterThan(10);
  }
}, 300_000);

test("a release replaces a link in the place of any file that it writes, and writes through none", () => {
  const { maker, version, pack, files } = checkout();
  const victim = join(maker, "victim");
  writeFileSync(victim, "kept");
  mkdirSync(join(maker, "dist/manifests"), { recursive: true });
  mkdirSync(join(maker, "dist/pos-desktop"), { recursive: true });
  for (const link of ["manifests/update-1.2.0.json", "pos-desktop/update.json", ".release"])
    symlinkSync(victim, join(maker, "dist", link));
  version("1.2.0");
  expect(pack()).toMatchObject({ status: 0, stderr: "" });
  expect(readFileSync(victim, "utf8")).toBe("kept");
  expect(servedVersion(files())).toBe("1.2.0");
  expect(lstatSync(join(maker, "dist/manifests/update-1.2.0.json")).isFile()).toBe(true);
});
