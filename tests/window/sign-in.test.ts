import { expect, test } from "vitest";
import { waitFor } from "../support";
import { openShop } from "../support/window";

test("a wrong password is refused, and a factory reset leaves nothing of the old counter", async () => {
  const { till, cashier } = await openShop();
  await cashier.scan({ "MILK-1L": 2 });
  till.press("alt+s");
  await till.fill("Email or phone number", "nobody@shop.example");
  await till.fill("Password", "wrong\uE007");
  await till.waitForText("Invalid email/phone or password.");

  await till.run("localStorage.kept = 'yes'; window.beforeReset = true; document.activeElement.blur()");
  till.type("ddddddd");
  till.press("ctrl+shift+alt+a");
  await till.click("Factory Reset");
  await till.click("I understand");
  await till.click("Delete Local Data & Reset");
  await waitFor("the reload", () => till.run("return !window.beforeReset"));
  await till.waitForText("POS Login");

  expect(await till.run("return localStorage.length")).toBe(0);
  const { value: state } = await till.invoke("pos_read_runtime_state");
  expect([state?.registerSession ?? null, state?.currentSale.items ?? []]).toEqual([null, []]);
});
