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
  till.typeByHand("ddddddd");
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

/** Runs in the page: the buttons of the topmost dialog that the debug chip covers at some point. */
const BUTTONS_UNDER_THE_CHIP = `
  const dialog = [...document.querySelectorAll("[role=dialog], [role=alertdialog]")].at(-1);
  const chip = document.querySelector(".debug-toggle");
  const covered = (button) => {
    const { left, top, right, bottom } = button.getBoundingClientRect();
    const points = [0.1, 0.5, 0.9].flatMap((x) => [0.1, 0.5, 0.9].map((y) => [left + x * (right - left), top + y * (bottom - top)]));
    return points.some(([x, y]) => chip.contains(document.elementFromPoint(x, y)));
  };
  return [...dialog.querySelectorAll("button")].filter(covered).map((button) => button.textContent);`;

test("signing out closes and locks the debug panel, whose chip never covers a dialog's button", async () => {
  const { till, cashier } = await openShop({}, { screen: { width: 1024, height: 768 } });
  await cashier.scan({ "SUGAR-1KG": 1 });
  await till.run("document.activeElement.blur()");
  till.typeByHand("ddddddd");
  till.press("ctrl+shift+alt+d");
  await till.click("Debug Off");
  await till.waitForText("POS Debug Logs");
  for (const key of ["F6", "F7", "F8"]) {
    till.press(key);
    await waitFor(`the dialog of ${key}`, () =>
      till.run("return !!document.querySelector(':is([role=dialog], [role=alertdialog]) .dialog-footer')"),
    );
    expect(await till.run(BUTTONS_UNDER_THE_CHIP)).toEqual([]);
    await cashier.closeDialog();
  }

  till.press("alt+s");
  await till.waitForText("POS Login");
  await till.run(
    "window.pressed = new Promise((done) => addEventListener('keyup', () => done(), { once: true }))",
  );
  till.press("ctrl+shift+alt+d");
  await till.run("return window.pressed.then(() => new Promise((done) => requestAnimationFrame(done)))");
  expect(await till.run("return document.querySelectorAll('.debug-panel, .debug-toggle').length")).toBe(0);
  expect(await till.run("return localStorage.brimvaleDebug")).toBe("false");
});

const ADDRESS_FIELD = "input[autocomplete=username]";

test.each<[string, "none" | "a click" | "Tab away and back"]>([
  ["typed at once", "none"],
  ["typed after a click in the field", "a click"],
  ["typed after a Tab away and back", "Tab away and back"],
])("at a change of cashier the address %s replaces the one offered", async (_, before) => {
  const { cloud, till } = await openShop({}, { screen: { width: 1024, height: 768 } });
  const { cashier, owner } = cloud.users;
  till.press("alt+s");
  await till.waitForText("POS Login");
  const offered = async () => (await till.run("return document.activeElement.value")) === cashier.email;
  await waitFor("the last address, offered", offered);
  if (before === "a click") await till.pointAt(ADDRESS_FIELD, { click: true });
  if (before === "Tab away and back") till.press("Tab", "shift+Tab");
  await waitFor("the address field's focus", offered);
  till.typeByHand(`${owner.email}\t${owner.password}\n`);
  await till.waitForText("Sign out");
  expect((await till.invoke("pos_read_auth_session")).value.email).toBe(owner.email);
});
