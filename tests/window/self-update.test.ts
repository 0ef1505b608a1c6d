import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import type { ServerResponse } from "node:http";
import { join } from "node:path";
import { expect, test } from "vitest";
import { buildIn } from "../../tools/release/settings";
import { startCloud, waitFor } from "../support";
import { Cashier } from "../support/cashier";
import { builtProgram, Home } from "../support/home";
import { Maker } from "../support/releases";
import { openTill, type Till } from "../support/window";

/** Runs the installer as a user would, and gives the installed program. */
function install(installer: string, home: Home) {
  execFileSync(installer, { env: { PATH: process.env.PATH, HOME: home.path } });
  return join(home.path, ".local/bin/brimvale-pos");
}

/** The folder in which the installed program keeps its staged updates. */
const updatesOf = (home: Home) =>
  join(home.path, ".local/share", buildIn(builtProgram(".")).applicationId, "updates");

/** A counter installed from a first release of 1.0.0, open on its window. */
async function installedCounter() {
  const cloud = await startCloud();
  const maker = new Maker();
  const home = new Home();
  const program = install(maker.publish("1.0.0"), home);
  const till = await openTill(cloud, { home, program, env: await maker.serve(cloud) });
  return { cloud, maker, home, program, till };
}

/** Publishes a release and has the counter check at once, until it is ready to install. */
async function stage(maker: Maker, till: Till, version: string) {
  maker.publish(version);
  await till.run("dispatchEvent(new Event('brimvale-check-updates'))");
  await till.waitForText(`Version ${version} ready to install`);
}

/** Presses whichever confirmation is offered, until the program ends. */
const CONFIRM = `
  const buttons = [...document.querySelectorAll("button:enabled")];
  buttons.find((button) => /^Install (Now|& Restart)/.test(button.textContent))?.click();`;

/** The operator checks again, unless the schedule has done so first. */
function recheck(till: Till, outcome: string) {
  return waitFor(outcome, async () => {
    await till.run(
      `[...document.querySelectorAll("button:enabled")].find((button) => button.textContent === "Recheck")?.click()`,
    );
    return (await till.text()).includes(outcome);
  });
}

/** A replaced program shows as "(deleted)", so only a process of the new file matches. */
function windowProcess(till: Till, program: string) {
  const pid = till.display.xdotool("search", "--onlyvisible", "--name", "^Brimvale POS$", "getwindowpid");
  return readlinkSync(`/proc/${pid}/exe`) === program ? Number(pid) : undefined;
}

/**
 * Installs the release of the open dialog, and opens the program that the installer started again under the
 * driver.
 */
async function installAndRestart(till: Till, program: string) {
  const replaced = windowProcess(till, program);
  await till.click("Install Now");
  // A worker may be using the database at that very moment; the operator then confirms again.
  const restarted = await waitFor("the new program's window", async () => {
    await till.run(CONFIRM).catch(() => {});
    const pid = windowProcess(till, program);
    return pid !== replaced && pid;
  });
  process.kill(-restarted, "SIGKILL");
  await till.restart();
}

test("an installed counter survives a cut download, updates itself and keeps its sales", async () => {
  const { cloud, maker, home, program, till } = await installedCounter();
  const cashier = new Cashier(till, cloud);
  await cashier.startShift();
  await cashier.scan({ "MILK-1L": 1 });
  await cashier.payCash(1000);
  await cashier.closeDialog();

  maker.publish("1.1.0");
  const sendWhole = maker.sendInstaller;
  let stalled: ServerResponse | undefined;
  maker.sendInstaller = (bytes, response) => {
    stalled = response;
    response.write(bytes.subarray(0, bytes.length / 2));
  };
  await till.run("dispatchEvent(new Event('brimvale-check-updates'))");
  await till.waitForText("Installed version: 1.0.0");
  await waitFor("some progress", () => till.run("return document.querySelector('progress')?.value > 0"));
  maker.sendInstaller = sendWhole;
  await till.run(`
    window.told = [];
    __BRIMVALE_SHELL__.listen("pos-update-progress", ({ message }) => told.push(message));`);
  stalled?.destroy();
  await till.waitForText("Version 1.1.0 ready to install");
  expect(await till.run("return told")).toContain("Download interrupted; retry 2 of 3");

  await till.restart();
  await till.waitForText("Version 1.1.0 ready to install");
  await till.click("Later");
  await till.click("Update 1.1.0 ready");
  await installAndRestart(till, program);
  expect(await till.invoke("shell:version")).toEqual({ value: "1.1.0" });
  expect(await till.invoke("pos_update_status")).toMatchObject({ value: { phase: "idle" } });
  expect(readdirSync(updatesOf(home))).toEqual(["installer.log"]);
  expect(await till.invoke("pos_check_update")).toMatchObject({ value: { phase: "current" } });
  expect(home.value("SELECT count(*) FROM sales")).toBe(1);
}, 240_000);

test("a refused update is fetched again at once, and an installer that failed says why", async () => {
  const { maker, home, program, till } = await installedCounter();
  await stage(maker, till, "1.1.0");

  maker.publish("1.1.1");
  await till.click("Install Now");
  await till.click("Install & Restart");
  await till.waitForText("Release changed; download and approve the new update");
  await recheck(till, "Version 1.1.1 ready to install");

  // The new program cannot take the old one's place, so the installer starts the old one again.
  mkdirSync(`${program}.new/in-the-way`, { recursive: true });
  const replaced = windowProcess(till, program);
  const restarted = await waitFor("the old program's new window", async () => {
    await till.run(CONFIRM).catch(() => {});
    const pid = windowProcess(till, program);
    return pid !== replaced && pid;
  });
  process.kill(-restarted, "SIGKILL");
  const updates = updatesOf(home);
  const log = readFileSync(join(updates, "installer.log"), "utf8");
  expect(log).toContain("cannot overwrite");

  // That program has told its operator already; this start under the driver is to be told again.
  writeFileSync(join(updates, "installer.run"), "");
  await till.restart();
  await till.waitForText(`Update 1.1.1 was not installed: ${log.trim().split("\n").at(-1)}`);
  await recheck(till, "Version 1.1.1 ready to install");
  expect(await till.invoke("shell:version")).toEqual({ value: "1.0.0" });
}, 240_000);

test("a release whose manifest the maker deleted is offered no more", async () => {
  const { maker, home, till } = await installedCounter();
  await stage(maker, till, "1.1.0");

  maker.withdraw();
  await till.restart();
  await till.waitForText("Version 1.1.0 ready to install");
  await till.click("Install Now");
  await till.click("Install & Restart");
  await till.waitForText("Release is no longer available. Check for updates again.");
  await till.click("Recheck");
  await till.waitForText("The release is no longer offered. POS is up to date.");

  await till.restart();
  expect(await till.invoke("pos_update_status")).toMatchObject({ value: { phase: "idle" } });
  expect(readdirSync(updatesOf(home))).toEqual([]);
}, 240_000);

test("a check by hand asks the host also with a release staged, and drops the release that it withdrew", async () => {
  const { cloud, maker, home, till } = await installedCounter();
  await new Cashier(till, cloud).startShift();
  maker.publish("1.1.0");
  // Found by the first scheduled check, 30 s after the start; the next is hours away.
  await waitFor(
    "the scheduled check's release",
    async () => (await till.text()).includes("Update 1.1.0 ready"),
    90_000,
  );

  maker.withdraw();
  await till.click("Store:");
  await till.click("About");
  await till.click("Check for Updates");
  await till.waitForText("The release is no longer offered. POS is up to date.");
  expect(readdirSync(updatesOf(home))).toEqual([]);
}, 240_000);

test("an update waits for the cloud while the cashier could sign in again only online, and a remembered device takes it offline", async () => {
  const { cloud, maker, home, program, till } = await installedCounter();
  const cashier = new Cashier(till, cloud);
  await cashier.startShift();
  await stage(maker, till, "1.1.0");
  cloud.goOffline();
  await till.click("Install Now");
  await till.click("Install & Restart");
  await till.waitForText(
    "POS cannot reach the cloud, and after the update the cashier could sign in again only online. Keep " +
      "selling, and install the update once the cloud is back.",
  );
  await till.click("Later");
  await cashier.scan({ "MILK-1L": 1 });
  await cashier.payCash(1000);
  await cashier.closeDialog();

  cloud.goOnline();
  await till.click("Sign out");
  await cashier.signIn(cloud.users.cashier, { remember: true });
  cloud.goOffline();
  await till.click("Update 1.1.0 ready");
  await installAndRestart(till, program);
  expect(await till.invoke("shell:version")).toEqual({ value: "1.1.0" });
  await cashier.signIn();
  await till.waitForText("Current Sale");
  await cashier.scan({ "MILK-1L": 1 });
  await cashier.payCash(1000);
  await cashier.closeDialog();
  expect(home.value("SELECT count(*) FROM sales")).toBe(2);
}, 300_000);
