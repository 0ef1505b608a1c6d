import { execSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { writeInstaller } from "../../tools/release/package";
import { waitFor } from "../support";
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

test("waits for a running program of the release before, which locks files, and starts nothing while it runs", async () => {
  const { pc, home, installerOf, run, program } = setUp();
  run(installerOf("1.0.0"));
  const windowFolder = join(home, ".local/share/example.pos");
  const dataFolder = join(home, ".brimvale/pos-desktop");
  mkdirSync(windowFolder, { recursive: true });
  mkdirSync(dataFolder, { recursive: true });
  const instanceLock = join(windowFolder, "instance.lock");
  const env = { PATH: process.env.PATH, HOME: home };
  // It has let go of the lock that it gave the installer, but not yet of its data folder.
  const running = spawn("flock", [join(dataFolder, "in-use.lock"), "sleep", "600"], { env, detached: true });
  const end = () => void (running.pid && process.kill(-running.pid, "SIGKILL"));
  onTestFinished(() => void (running.exitCode === null && running.signalCode === null && end()));
  await waitFor("the old program's lock", () => existsSync(join(dataFolder, "in-use.lock")));
  writeFileSync(instanceLock, "");

  const installer = spawn(installerOf("1.1.0"), ["--restart-after", instanceLock], { cwd: pc.path, env });
  let output = "";
  installer.stdout.on("data", (piece) => {
    output += piece;
  });
  const ended = new Promise((done) => installer.on("close", done));
  await waitFor("the installation", () => output.includes("Brimvale POS 1.1.0 is installed"));
  await new Promise((done) => setTimeout(done, 1500)); // what the installer would start meanwhile
  expect(output).not.toContain("running");

  end();
  expect(await ended).toBe(0);
  expect(output).toContain("running 1.1.0\n");

  // A program that never ends: the installer gives up, says so, and starts nothing.
  const bin = join(pc.path, "bin");
  mkdirSync(bin);
  writeFileSync(join(bin, "flock"), "#!/bin/sh\nexit 75\n", { mode: 0o755 });
  const stuck = spawnSync(installerOf("1.2.0"), ["--restart-after", instanceLock], {
    cwd: pc.path,
    env: { ...env, PATH: `${bin}:${env.PATH}` },
    encoding: "utf8",
  });
  expect(stuck).toMatchObject({
    status: 1,
    stdout: `Brimvale POS 1.2.0 is installed as ${program}\n`,
    stderr:
      "The running program did not end within 120 seconds, so Brimvale POS was not started again. Close it, " +
      "then open Brimvale POS.\n",
  });
});
