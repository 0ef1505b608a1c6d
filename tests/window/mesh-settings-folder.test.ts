// A counter of a mesh whose settings folder cannot take its files sells on and tells the owner why.
import { mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { waitFor } from "../support";
import { openShopWithRival } from "../support/window";

test("a counter whose settings folder cannot be written sells on, and the sync status says what failed", async () => {
  const { till, cashier } = await openShopWithRival();
  const settings = join(till.home.path, ".config");
  const starts = readdirSync(settings, { recursive: true, withFileTypes: true }).find(({ name }) =>
    name.endsWith(".starts"),
  );
  if (!starts) throw new Error("The counter keeps no count of starts");
  // A folder in the file's place, with something in it, cannot be replaced.
  const reach = join(starts.parentPath, starts.name.replace(/\.starts$/, ".reach"));
  rmSync(reach, { force: true });
  mkdirSync(reach);
  writeFileSync(join(reach, "kept"), "");

  await cashier.scan({ "MILK-1L": 1 });
  await cashier.tender(1000);
  await till.waitForText("completed successfully");
  await till.waitForText("Counter needs attention");
  const summary = () => till.run("return document.querySelector('.sync-status .popover').textContent");
  await waitFor("the reason", async () =>
    String(await summary()).includes("The settings folder cannot be written"),
  );
  expect(String(await summary())).toContain(reach);
});
