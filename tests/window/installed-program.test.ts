// The program as the installer puts it in place, in its real window.
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { writeInstaller } from "../../tools/release/package";
import { settingRefusal } from "../../tools/release/setting-rules";
import { buildIn } from "../../tools/release/settings";
import { startCloud } from "../support";
import { builtProgram, Home } from "../support/home";
import { relinkedProgram } from "../support/releases";
import { openTill } from "../support/window";

test("the program installed under the longest application id that a release takes starts and shows its page", async () => {
  const longest = `com.${"x".repeat(189)}.pos`;
  expect(settingRefusal("BRIMVALE_APPLICATION_ID", longest, "")).toBeUndefined();
  expect(settingRefusal("BRIMVALE_APPLICATION_ID", `${longest}x`, "")).toContain("at most 197 characters");
  const pc = new Home();
  onTestFinished(() => pc.remove());
  const build = {
    ...buildIn(builtProgram(".")),
    applicationId: longest,
    program: relinkedProgram(pc.path, { kApplicationId: longest }),
  };
  execFileSync(writeInstaller(build, pc.path), { env: { PATH: process.env.PATH, HOME: pc.path } });
  expect(readdirSync(join(pc.path, ".local/share/applications"))).toEqual([`${longest}.desktop`]);

  const program = join(pc.path, ".local/bin/brimvale-pos");
  const till = await openTill(await startCloud(), { home: pc, program });
  await till.waitForText("POS Login");
  expect(readdirSync(join(pc.path, ".local/share"))).toContain(longest);
});
