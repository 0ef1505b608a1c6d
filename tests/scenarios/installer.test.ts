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
    const text = JSON.stringify(`running ${version}`); // a C string too
    compile(`-o program ${libraries}`, `#include <cstdio>\nint main() { puts(${text}); }`);
    const build = {
      program: join(pc.path, "program"),
      version,
      applicationId,
      updateHost: "",
    };
    return writeInstaller(build, pc.path);
  };
  const run = (file: string, ...args: string[]) =>
    spawnSync(file, args, { cwd: pc.path, env: { PATH: process.env.PATH, HOME: home }, encoding: "utf8" });
  return { pc, home, compile, installerOf, run, program: join(home, ".local/bin/brimvale-pos") };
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

test("a version or an id is never read by the installer as a command", () => {
  const { pc, installerOf, run, program } = setUp();
  const version = "2.6.0$(touch PWNED)'`touch PWNED`'\n touch PWNED";
  expect(run(installerOf(version, "", "example.pos$(touch PWNED)"))).toMatchObject({
    status: 0,
    stdout: `Brimvale POS ${version} is installed as ${program}\n`,
  });
  expect(run(program).stdout).toBe(`running ${version}\n`);
  expect(readdirSync(pc.path, { recursive: true })).not.toContain("PWNED");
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
