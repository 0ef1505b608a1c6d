import { execSync, spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  cpSync,
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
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
  const settingsFile = join(maker, SETTINGS_FILE);
  const releasedWith = `${JSON.stringify(Object.fromEntries(OWN.map((own) => own.slice(2).split("="))))}\n`;
  writeFileSync(settingsFile, releasedWith, { mode: 0o600 });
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
  expect(readFileSync(settingsFile, "utf8")).toBe(releasedWith);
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

test("a release after the first is never built without the settings file, nor through a link in its place", () => {
  const { maker, key, version, settings, pack, files } = checkout();
  version("1.0.0");
  expect(pack().status).toBe(0);
  const file = join(maker, SETTINGS_FILE);
  const released = files();
  rmSync(file);
  version("1.1.0");
  const otherId = ["-DBRIMVALE_APPLICATION_ID=com.example.Pos", ...OWN.slice(0, 2)];
  const missing =
    `${file} is missing, and dist/manifests/update-1.0.0.json shows that this is not the first release: put ` +
    "back the settings file that the releases before were built with\n";
  const link = `${file} is a symbolic link: put the settings file itself beside the key, in the link's place\n`;
  for (const [placeFile, refusal] of [
    [() => {}, missing],
    [() => symlinkSync(`${key}.gone`, file), link],
  ] as const) {
    placeFile();
    for (const args of [otherId, []]) {
      expect(settings(...args), refusal).toMatchObject({ status: 1, stderr: refusal });
      expect(pack(args), refusal).toMatchObject({ status: 1, stderr: refusal });
    }
  }
  expect(lstatSync(file).isSymbolicLink()).toBe(true);
  expect(existsSync(`${key}.gone`)).toBe(false);
  expect(files()).toEqual(released);
});

test("a release stopped while it builds leaves none of its settings in the temporary folder", () => {
  const { maker, key, temporary } = checkout();
  // Stops the tool as a closed terminal would, where it spends most of its time.
  writeFileSync(join(maker, "bin/cmake"), "#!/bin/sh\nkill -9 $PPID\n", { mode: 0o755 });
  const run = spawnSync(join(ROOT, "tools/release/make"), [key, key, ...OWN], {
    env: { ...process.env, ...environmentIn(maker) },
    encoding: "utf8",
  });
  expect(run.signal, run.stderr).toBe("SIGKILL");
  expect(readdirSync(temporary).filter((name) => !name.startsWith("tsx-"))).toEqual([]);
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

/** The manifest that dist/ serves whole: the installer it names is there, of its size and hash, and signed. */
function servedManifest(dist: string) {
  const served = join(dist, "pos-desktop/update.json");
  if (!existsSync(served)) return undefined;
  const manifest = readFileSync(served, "utf8");
  const { url, sizeBytes, sha256 } = JSON.parse(manifest).platforms["linux-x86_64"];
  const installer = join(dist, "pos-desktop", basename(url));
  if (!existsSync(installer) || !existsSync(`${installer}.minisig`)) return undefined;
  const bytes = readFileSync(installer);
  const whole =
    bytes.length === sizeBytes &&
    createHash("sha256").update(bytes).digest("hex") === sha256 &&
    readFileSync(`${installer}.minisig`, "utf8") === `${sha256}\n`;
  return whole ? manifest : undefined;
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
    run.on("close", (status, signal) => done({ status: signal ? 128 + 9 : status, stderr })),
  );
}

const KILLED = 128 + 9;

test("a release cut at any step, and each run after it cut too, leaves dist/ serving one release whole", async () => {
  const { maker, key, version, pack, files } = checkout();
  version("1.1.0");
  expect(pack().status).toBe(0);
  const previous = files();
  const previousManifest = previous["pos-desktop/update.json"];

  const cases = [
    {
      wanted: "1.2.0",
      replace: [],
      released: ["manifests/update-1.2.0.json", "pos-desktop/brimvale-pos-1.2.0-linux-x86_64.run"],
      retired: [],
    },
    {
      wanted: "1.1.0",
      replace: ["--replace"],
      released: ["manifests/update-1.1.0.json", "pos-desktop/brimvale-pos-1.1.0-linux-x86_64-build2.run"],
      retired: ["pos-desktop/brimvale-pos-1.1.0-linux-x86_64.run"],
    },
  ];
  for (const { wanted, replace, released, retired } of cases) {
    version(wanted);
    const packageIn = (copy: string) => [
      "package",
      join(copy, "build-installer"),
      key,
      key,
      ...replace,
      ...OWN,
    ];
    /** The release of `wanted`, once out, and what it leaves in dist/. */
    const names = new Set([...Object.keys(previous), ...released, `${released[1]}.minisig`]);
    for (const name of retired) {
      names.delete(name);
      names.delete(`${name}.minisig`);
    }
    const isOut = (dist: string) => {
      const manifest = servedManifest(dist);
      return (
        manifest !== undefined && manifest !== previousManifest && JSON.parse(manifest).version === wanted
      );
    };
    const requireServedWhole = (dist: string, when: string) =>
      expect(servedManifest(dist) === previousManifest || isOut(dist), when).toBe(true);

    /** Whether the run was killed at that step; the runs after it are killed too until one ends. */
    const killedAt = async (step: number) => {
      const copy = mkdtempSync(`${maker}-`);
      onTestFinished(() => rmSync(copy, { recursive: true, force: true }));
      cpSync(maker, copy, { recursive: true });
      const dist = join(copy, "dist");
      const { status, stderr } = await runIn(copy, packageIn(copy), step);
      if (status === 0) {
        expect(isOut(dist)).toBe(true);
        return false;
      }
      expect(status, `${stderr} at step ${step}`).toBe(KILLED);
      requireServedWhole(dist, `cut at ${step}`);

      let mending = 1;
      for (; (await runIn(copy, ["settings", key, ...replace, ...OWN], mending)).status === KILLED; mending++)
        requireServedWhole(dist, `cut at ${step}, then the run after it at ${mending}`);
      const after = filesIn(dist);
      const when = `cut at ${step}, then mended after ${mending - 1} cuts`;
      if (isOut(dist)) {
        expect(Object.keys(after), when).toEqual([...names].sort());
        expect(after[released[0]], when).toBe(after["pos-desktop/update.json"]);
      } else expect(after, when).toEqual(previous);
      expect(readdirSync(dist), when).toEqual(["manifests", "pos-desktop"]);
      expect(readdirSync(join(copy, "tmp")).filter((name) => name.startsWith("brimvale-"))).toEqual([]);

      await runIn(copy, packageIn(copy));
      expect(isOut(dist), `a later release after a ${when}`).toBe(true);
      const leftovers = readdirSync(join(copy, "build-installer")).filter((name) => name.startsWith("."));
      expect(leftovers, `a later release after a ${when}`).toEqual([]);
      return true;
    };

    let steps = 0;
    for (let done = false; !done; steps += 4) {
      const batch = Array.from({ length: 4 }, (_, i) => killedAt(steps + i + 1));
      done = (await Promise.all(batch)).includes(false);
    }
    expect(steps).toBeGreaterThan(10);
  }
}, 300_000);

test("a release replaces a link in the place of a file that it writes, and refuses one of a kept release or a folder", () => {
  const { maker, version, pack, settings, files } = checkout();
  const dist = join(maker, "dist");
  const victim = join(maker, "victim");
  writeFileSync(victim, "kept");
  mkdirSync(join(dist, "manifests"), { recursive: true });
  mkdirSync(join(dist, "pos-desktop"), { recursive: true });
  for (const link of ["pos-desktop/update.json", ".release"]) symlinkSync(victim, join(dist, link));
  version("1.2.0");
  expect(pack()).toMatchObject({ status: 0, stderr: "" });
  expect(readFileSync(victim, "utf8")).toBe("kept");
  expect(servedManifest(dist)).toBe(files()["manifests/update-1.2.0.json"]);

  const elsewhere = join(maker, "elsewhere");
  cpSync(dist, elsewhere, { recursive: true });
  writeFileSync(join(elsewhere, "manifests/update-3.0.0.json"), JSON.stringify({ version: "3.0.0" }));
  const links: [string, string, string][] = [
    [
      "manifests/update-3.0.0.json",
      join(elsewhere, "manifests/update-3.0.0.json"),
      "dist/manifests/update-3.0.0.json is a symbolic link: put the copy of the manifest itself in the link's place",
    ],
    [
      "pos-desktop",
      join(elsewhere, "pos-desktop"),
      "dist/pos-desktop is a symbolic link: the tool writes in it, so put a folder in the link's place",
    ],
    [
      "manifests",
      join(elsewhere, "manifests"),
      "dist/manifests is a symbolic link: the tool writes in it, so put a folder in the link's place",
    ],
  ];
  const before = filesIn(elsewhere);
  for (const [link, target, refusal] of links) {
    const place = join(dist, link);
    const moved = `${place}.moved`;
    if (existsSync(place)) renameSync(place, moved);
    symlinkSync(target, place);
    version("1.3.0");
    for (const run of [() => settings(...OWN), () => pack()])
      expect(run(), link).toMatchObject({ status: 1, stderr: `${refusal}\n` });
    rmSync(place);
    if (existsSync(moved)) renameSync(moved, place);
  }
  expect(filesIn(elsewhere)).toEqual(before);
});
