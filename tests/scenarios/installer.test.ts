import { execSync, spawnSync } from "node:child_process";
import { readdirSync, readFileSync, truncateSync } from "node:fs";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { writeInstaller } from "../../tools/release/package";
import { Home } from "../support/home";

/** A PC, and installers of a tiny program that prints its version. */
function setUp() {
  const pc = new Home();
  onTestFinished(() => pc.remove());
  const home = join(pc.path, "a 100% home");
  const compile = (options: string, input: string) =>
    execSync(`c++ -xc++ - ${options}`, { cwd: pc.path, input });
  const installerOf = (version: string, libraries = "", applicationId = "example.pos") => {
    compile(`-o program ${libraries}`, `#include <cstdio>\nint main() { puts("running ${version}"); }`);
    const build = {
      program: join(pc.path, "program"),
      version,
      applicationId,
      updateHost: "",
    };
    return writeInstaller(build, pc.path);
  };
  const run = (file: string, ...args: string[]) =>
    spawnSync(file, args, { env: { PATH: process.env.PATH, HOME: home }, encoding: "utf8" });
  return { home, compile, installerOf, run, program: join(home, ".local/bin/brimvale-pos") };
}

test("installs the program, its desktop entry and its icon over an older version", () => {
  const { home, installerOf, run, program } = setUp();
  expect(run(installerOf("1.0.0")).status).toBe(0);
  expect(run("sh", installerOf("1.1.0")).status).toBe(0);

  expect(run(program).stdout).toBe("running 1.1.0\n");
  expect(readdirSync(join(home, ".local/bin"))).toEqual(["brimvale-pos"]);
  expect(readdirSync(join(home, ".local/share/icons/hicolor/scalable/apps"))).toEqual(["example.pos.svg"]);
  expect(readFileSync(join(home, ".local/share/applications/example.pos.desktop"), "utf8")).toContain(
    `Exec="${program.replace("%", "%%")}"`,
  );
});

test("installs under the longest application id that a release takes", () => {
  const { home, installerOf, run } = setUp();
  const longest = `com.${"x".repeat(235)}.pos`;
  expect(run(installerOf("1.0.0", "", longest))).toMatchObject({ status: 0, stderr: "" });
  expect(readdirSync(join(home, ".local/share/applications"))).toEqual([`${longest}.desktop`]);
});

test("keeps the older version, and starts it again, when the newer one cannot be installed", () => {
  const { home, compile, installerOf, run, program } = setUp();
  run(installerOf("1.0.0"));
  compile("-shared -o libabsent.so", "");
  const needy = installerOf("1.1.0", "-Wl,--no-as-needed -L. -labsent");
  const cut = installerOf("1.2.0");
  truncateSync(cut, readFileSync(cut).length - 100);

  expect(run(needy)).toMatchObject({ status: 1, stderr: expect.stringContaining("libabsent.so") });
  expect(run(cut).status).not.toBe(0);
  expect(run(needy, "--restart-after", join(home, "lock")).stdout).toBe("running 1.0.0\n");
  expect(run(program).stdout).toBe("running 1.0.0\n");
  expect(readdirSync(join(home, ".local/bin"))).toEqual(["brimvale-pos"]);
});
