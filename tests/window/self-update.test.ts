import { execFileSync } from "node:child_process";
import { readlinkSync } from "node:fs";
import type { ServerResponse } from "node:http";
import { join } from "node:path";
import { expect, test } from "vitest";
import { startCloud, waitFor } from "../support";
import { Cashier } from "../support/cashier";
import { Home } from "../support/home";
import { Maker } from "../support/releases";
import { openTill, type Till } from "../support/window";

/** Runs the installer as a user would, and gives the installed program. */
function install(installer: string, home: Home) {
  execFileSync(installer, { env: { PATH: process.env.PATH, HOME: home.path } });
  return join(home.path, ".local/bin/brimvale-pos");
}

/** A replaced program shows as "(deleted)", so only a process of the new file matches. */
function windowProcess(till: Till, program: string) {
  const pid = till.display.xdotool("search", "--onlyvisible", "--name", "^Brimvale POS$", "getwindowpid");
  return readlinkSync(`/proc/${pid}/exe`) === program ? Number(pid) : undefined;
}

test("an installed counter survives a cut download, updates itself and keeps its sales", async () => {
  const cloud = await startCloud();
  const maker = new Maker();
  const home = new Home();
  const program = install(maker.publish("1.0.0"), home);
  const till = await openTill(cloud, { home, program, env: await maker.serve(cloud) });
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
  const replaced = windowProcess(till, program);
  await till.click("Install Now");
  // A worker may be using the database at that very moment; the operator then confirms again.
  const confirm = `
    const buttons = [...document.querySelectorAll("button:enabled")];
    buttons.find((button) => /^Install (Now|& Restart)/.test(button.textContent))?.click();`;
  const restarted = await waitFor("the new program's window", async () => {
    await till.run(confirm).catch(() => {});
    const pid = windowProcess(till, program);
    return pid !== replaced && pid;
  });
  process.kill(-restarted, "SIGKILL");

  await till.restart();
  expect(await till.invoke("shell:version")).toEqual({ value: "1.1.0" });
  expect(await till.invoke("pos_check_update")).toMatchObject({ value: { phase: "current" } });
  expect(home.value("SELECT count(*) FROM sales")).toBe(1);
}, 240_000);
