import { expect, test } from "vitest";
import { startCloud } from "../support";
import { openTill } from "../support/window";

test("the page is told the fiscal environment, and cannot change it", async () => {
  const till = await openTill(await startCloud(), { env: { BRIMVALE_POS_FISCAL_ENVIRONMENT: "SANDBOX" } });
  const settings = await till.run(`
    Reflect.set(window, "__BRIMVALE_FISCAL_SETTINGS__", { enabled: false });
    return window.__BRIMVALE_FISCAL_SETTINGS__;`);
  expect(settings).toEqual({ enabled: true, environment: "SANDBOX" });
});
