// A scanner's and a person's keys at the real window, at their own pace.
import { execFileSync } from "node:child_process";
import { expect, test } from "vitest";
import { openBackOffice } from "../support/back-office";
import { waitFor } from "../support/wait";
import { openShop, type Till } from "../support/window";

const PATIENT = { timeout: 30_000 };
const FOCUSED_VALUE = "return document.activeElement.value";

/** Runs in the page: settles once what the last change asked for has been painted. */
const PAINTED = `return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100))))`;

/** Keys in the page since the listener was put in. */
const LISTEN_TO_KEYS = `
  window.lastKeyUp = performance.now();
  addEventListener("keyup", () => { window.lastKeyUp = performance.now(); }, true);`;

/** Waits until the page has seen no key for longer than a scan takes to settle. */
const keysSettled = (till: Till) =>
  waitFor("the keys to settle", () => till.run("return performance.now() - window.lastKeyUp > 500"));

/** Scans the code as a stalled machine lets it through: its first two keys, and the rest 80 ms later. */
const scanCut = (till: Till, code: string) =>
  till.display.xdotoolScript([
    `type --delay 4 ${code.slice(0, 2)}`,
    "sleep 0.08",
    `type --delay 4 ${code.slice(2)}`,
    "key Return",
  ]);

const ODD_SCANS: [string, string, "\n" | "\t" | ""][] = [
  ["a code of four digits and Enter", "4011", "\n"],
  ["a code of five digits and Enter", "40110", "\n"],
  ["a receipt number and Enter", "INV/2231", "\n"],
  ["a twelve-digit code and Tab", "200000000004", "\t"],
  ["a code without a suffix", "2999999999996", ""],
  ["a GS1 code with a group separator", "0109501101020917^10ABC123", "\n"],
];

test("short codes, a Tab, no suffix and a group separator change no amount or note, and close or open nothing", async () => {
  const { till, cashier } = await openShop();
  await till.run(LISTEN_TO_KEYS);
  const sessions = () => till.home.query("SELECT id, status, closing_cash FROM register_sessions");
  const scanEach = async (place: string, unchanged: () => Promise<unknown>) => {
    for (const [what, code, suffix] of ODD_SCANS) {
      const before = await unchanged();
      await till.scan([code], { suffix });
      await keysSettled(till);
      expect(await unchanged(), `${what} at ${place}`).toEqual(before);
    }
  };

  till.press("alt+5");
  await cashier.waitForFocus("Counted cash amount");
  await scanEach("the counted cash", async () => [await till.run(FOCUSED_VALUE), sessions()]);
  till.press("Return");
  await cashier.waitForFocus("Opening cash");
  await scanEach("the opening cash", async () => [await till.run(FOCUSED_VALUE), sessions()]);
  till.typeByHand("5000\n");
  await till.waitForText("Current Sale");

  await cashier.scan({ "SUGAR-1KG": 1 });
  till.press("F6");
  await cashier.waitForFocus("Hold note");
  await scanEach("the hold note", async () => [await till.run(FOCUSED_VALUE), await cashier.cart()]);
  await cashier.closeDialog();

  // On the sale screen a scan is looked up wherever the focus is: none of these codes is a product's.
  await cashier.waitUntilCartSaved();
  till.press("F12");
  await cashier.waitForFocus("Cash Received");
  const cart = await cashier.cart();
  const cash = await till.run(FOCUSED_VALUE);
  for (const [what, code, suffix] of ODD_SCANS) {
    await till.scan([code], { suffix });
    await till.waitForText(`No product has the code ${code.replace("^", "")}.`);
    await cashier.closeDialog();
    await cashier.waitForFocus("Cash Received");
    expect([await till.run(FOCUSED_VALUE), await cashier.cart()], `${what} at the cash received`).toEqual([
      cash,
      cart,
    ]);
  }
  expect(await till.text()).not.toContain("Sale Receipt");
});

const VALUE_OF = (label: string) => `return document.querySelector('[aria-label="${label}"]').value`;

test("a person's keys at 40-150 ms in the back office keep a length limit, the caret in view and a list's type-ahead", async () => {
  const { till, office } = await openBackOffice();
  await office.tab("Purchases");
  await till.click("Supplier Invoice", "input");
  const invoice = "INV-".padEnd(105, "7");
  await till.run(LISTEN_TO_KEYS);
  till.typeAt(invoice, 60);
  await keysSettled(till);
  const shown = `
    const field = document.activeElement;
    return [field.value, field.selectionStart, field.scrollLeft + field.clientWidth >= field.scrollWidth - 1];`;
  expect(await till.run(shown)).toEqual([invoice.slice(0, 100), 100, true]);

  await office.tab("Inventory");
  await till.run(`document.querySelector('[aria-label="Stock status"]').focus()`);
  till.typeAt("lo", 150);
  await keysSettled(till);
  await waitFor("the stock filter", async () => (await till.run(VALUE_OF("Stock status"))) === "LOW_STOCK");
});

/** Waits a few seconds for the focused field to show the text, then says what it shows. */
async function focusedValueBecomes(till: Till, text: string) {
  await waitFor(text, async () => (await till.run(FOCUSED_VALUE)) === text, 5_000).catch(() => {});
  return till.run(FOCUSED_VALUE);
}

/** Two edits, the caret moved between them, then the real keys: Ctrl+Z steps back by edits and redo comes back. */
async function typeThenStepBack(till: Till, where: string) {
  till.press("End");
  till.typeAt("fragile", 80);
  till.press("Home");
  till.typeAt("very ", 80);
  expect(await focusedValueBecomes(till, "very fragile"), `typed into ${where}`).toBe("very fragile");
  for (const [key, text] of [
    ["ctrl+z", "fragile"],
    ["ctrl+z", ""],
    ["ctrl+shift+z", "fragile"],
    ["ctrl+y", "very fragile"],
  ]) {
    till.press(key);
    expect(await focusedValueBecomes(till, text), `${key} in ${where}`).toBe(text);
  }
}

test("a person's keys at the counter are the browser's to undo and the field's own to refuse, and a typed password signs in", async () => {
  const { cloud, till, cashier } = await openShop();
  await cashier.scan({ "SUGAR-1KG": 1 });
  const sugar = cloud.product("SUGAR-1KG").name;
  // The page keeps one history of edits: undo steps back only through the focused field's own.
  await till.run(
    `const line = document.querySelector(".sale-table-row input"); line.focus(); line.select();`,
  );
  till.typeAt("3", 120);
  await expect.poll(() => cashier.cart(), PATIENT).toEqual({ [sugar]: 3 });
  await till.run("document.activeElement.blur()");
  await till.run(LISTEN_TO_KEYS);
  till.press("ctrl+z");
  await keysSettled(till);
  expect(await cashier.cart(), "Ctrl+Z with no field focused").toEqual({ [sugar]: 3 });
  till.press("F6");
  await cashier.waitForFocus("Hold note");
  await typeThenStepBack(till, "the hold note");
  // Nothing of a scan is kept to be undone or redone, not even of one whose first keys the field was
  // given before a stalled machine let the rest through.
  await till.run(LISTEN_TO_KEYS);
  for (const [what, scan] of [
    ["a scan", () => till.scan(["2000000000046"])],
    ["a scan cut after two keys", () => scanCut(till, "2000000000046")],
  ] as const) {
    const before = await till.run(FOCUSED_VALUE);
    till.press("End");
    till.typeAt(" jar", 80);
    expect(await focusedValueBecomes(till, `${before} jar`)).toBe(`${before} jar`);
    await keysSettled(till);
    await scan();
    await keysSettled(till);
    expect(await till.text()).toContain("Scan not added. Close this dialog to scan.");
    expect(await till.run(FOCUSED_VALUE), what).toBe(`${before} jar`);
    till.press("ctrl+z");
    expect(await focusedValueBecomes(till, before), `Ctrl+Z after ${what}`).toBe(before);
    till.press("ctrl+shift+z");
    expect(await focusedValueBecomes(till, `${before} jar`), `redo after ${what}`).toBe(`${before} jar`);
  }
  for (let step = 0; step < 4; step++) till.press("ctrl+z");
  await keysSettled(till);
  await cashier.closeDialog();
  expect(await cashier.cart(), "Ctrl+Z in a note with nothing more to undo").toEqual({ [sugar]: 3 });

  till.press("F2");
  await cashier.waitForFocus("barcode");
  await till.scan([`${cloud.product("SALT-800G").barcode}`]);
  await till.waitForText("Line total");
  await till.run(LISTEN_TO_KEYS);
  till.typeAt("x", 120);
  await keysSettled(till);
  expect([await till.run(FOCUSED_VALUE), await till.text()]).toEqual([
    "1",
    expect.not.stringContaining("Enter a whole"),
  ]);
  till.typeAt("2", 120);
  await waitFor("the quantity", async () => (await till.run(FOCUSED_VALUE)) === "2");
  till.press("Escape");
  await cashier.waitForFocus("barcode");
  await cashier.closeDialog();

  // A password manager types as quickly as a scanner.
  const { email, password } = cloud.users.cashier;
  for (const gap of [5, 25]) {
    till.press("alt+s");
    await till.waitForText("POS Login");
    if (gap === 5) {
      // The sign-in form's keys are all the person's own, whatever their pace.
      await till.click("Email or phone number", "input");
      await till.fill("Email or phone number", "");
      await typeThenStepBack(till, "the sign-in address");
    }
    await till.fill("Email or phone number", email);
    await till.click("Password", "input");
    till.typeAt(`${password}\n`, gap);
    await till.waitForText("Sign out");
  }
});

test("a scan into a purchase's dates changes none of them, and one into a clicked barcode field replaces the old barcode", async () => {
  const { till, office } = await openBackOffice();
  await till.run(LISTEN_TO_KEYS);
  await office.tab("Purchases");
  await till.click("Invoice Date", "input");
  const before = await till.run(FOCUSED_VALUE);
  await till.scan(["2000000000046"]);
  await keysSettled(till);
  expect(await till.run(FOCUSED_VALUE)).toBe(before);
  // The calendar beside it has the keys while it is open. Closed, it keeps the focus, so a scan comes
  // to it, here cut by a stall after the first two keys, which alone would make a month.
  await till.fill("Invoice Date", "03/15/2026");
  await till.click("Choose invoice date from calendar", "button");
  await waitFor("the calendar", () => till.run("return document.activeElement.type === 'date'"));
  for (const [calendar, scan] of [
    ["open", () => till.scan(["0614141000036"])],
    ["closed", () => scanCut(till, "0614141000036")],
  ] as const) {
    if (calendar === "closed") till.press("Escape");
    await scan();
    await keysSettled(till);
    const date = await till.run(VALUE_OF("Invoice Date (MM/DD/YYYY)"));
    expect(date, `a scan with the calendar ${calendar}`).toBe("03/15/2026");
  }

  await office.tab("Products");
  await till.click("Add Product");
  await till.fill("Barcode", "8960001");
  await till.run("document.activeElement.blur()");
  await till.click("Barcode", "input");
  await till.scan(["2000000000992"]);
  await waitFor("the scanned barcode", async () => (await till.run(FOCUSED_VALUE)) === "2000000000992");
});

test("Ctrl and the Z key undo with another keyboard layout active", async () => {
  const { till, cashier } = await openShop();
  await cashier.scan({ "SUGAR-1KG": 1 });
  till.press("F6");
  await cashier.waitForFocus("Hold note");
  till.typeAt("fragile", 80);
  expect(await focusedValueBecomes(till, "fragile")).toBe("fragile");
  // A Russian layout first, as a shop's own language comes first: the Z key types я.
  execFileSync("setxkbmap", ["-display", till.display.name, "-layout", "ru,us"]);
  till.press("ctrl+Cyrillic_ya");
  expect(await focusedValueBecomes(till, ""), "Ctrl and the Z key").toBe("");
  till.press("ctrl+Cyrillic_en");
  expect(await focusedValueBecomes(till, "fragile"), "Ctrl and the Y key").toBe("fragile");
});

/** Sales History's dates and what its list shows for them. */
const HISTORY_DATES = `
  const date = (label) => document.querySelector(\`[aria-label="\${label}"]\`).value;
  return [date("From date"), date("To date"), document.body.innerText.match(/Showing .*|No sales found/)?.[0]];`;

test("a scan into Sales History's From and To boxes changes neither the date nor the list, and a person's typed date does", async () => {
  const { till, cashier } = await openShop();
  await cashier.scan({ "SUGAR-1KG": 1 });
  await cashier.payCash(1000);
  await till.run(LISTEN_TO_KEYS);
  till.press("alt+3");
  await till.waitForText("Showing 1-1 of 1 transactions");
  await till.choose("Date range", "Custom");
  const today = await till.run(HISTORY_DATES);
  expect(today).toEqual([
    expect.stringMatching(/^\d{4}-\d\d-\d\d$/),
    today[0],
    "Showing 1-1 of 1 transactions",
  ]);
  // Its first digits alone would make a month: June.
  const code = "0614141000036";
  const scanInto = async (what: string, { cut = false } = {}) => {
    await (cut ? scanCut(till, code) : till.scan([code]));
    await keysSettled(till);
    expect(await till.run(HISTORY_DATES), `a scan${cut ? " cut after two keys" : ""} into ${what}`).toEqual(
      today,
    );
  };

  // Reached by Tab the box takes the keys itself, a part of the date at a time.
  await till.run(`document.querySelector('[aria-label="Date range"]').focus()`);
  await cashier.tabTo("From");
  await scanInto("the From box");
  await scanInto("the From box", { cut: true });
  await cashier.tabTo("To");
  await scanInto("the To box");
  await scanInto("the To box", { cut: true });
  // A click opens the browser's calendar, which has the keys until it closes.
  await till.click("To date", "input");
  await scanInto("the To box's calendar");
  till.press("Escape");
  await scanInto("the To box once its calendar closed");

  const [year, month, day] = today[0].split("-").map(Number);
  const tomorrow = new Date(year, month - 1, day + 1);
  const typed = [tomorrow.getMonth() + 1, tomorrow.getDate()].map((part) => String(part).padStart(2, "0"));
  await till.run(`document.querySelector('[aria-label="From date"]').focus()`);
  till.typeAt(`${typed.join("/")}/${tomorrow.getFullYear()}`, 120);
  const key = `${tomorrow.getFullYear()}-${typed.join("-")}`;
  await waitFor("the typed date", async () => (await till.run(HISTORY_DATES))[0] === key);
  expect(await till.run(HISTORY_DATES)).toEqual([key, key, "No sales found"]);
});

/** Runs in the page: notes whether the focused field shows a digit at any frame or change from now on. */
const WATCH_FOR_DIGITS = `
  const field = document.activeElement;
  window.showedDigit = false;
  const look = () => { window.showedDigit ||= /\\d/.test(field.value); };
  field.addEventListener("input", look);
  const frame = () => { look(); requestAnimationFrame(frame); };
  requestAnimationFrame(frame);`;

test.each([
  ["Close Register's note", {}, "Note (optional)", "Scan not added here."],
  [
    "a dairy's hold note",
    { shop: "dairy" as const },
    "Hold note",
    "Scan not added. Close this dialog to scan.",
  ],
])("a scan into %s settles without ever showing a digit of it", async (_, shop, label, refused) => {
  // With compositing off, as in every window test, and on the usual screen, not a small one: the larger
  // the panels, the dearer each repaint.
  const { cloud, till, cashier } = await openShop(shop);
  if (label === "Hold note") {
    await till.click(`Add ${cloud.product("BUFFALO-1L").name.replace(/ 1 L$/, "")}`);
    till.press("F6");
    await cashier.waitForFocus(label);
  } else {
    till.press("alt+5");
    await till.click(label, "textarea");
  }
  await till.run(WATCH_FOR_DIGITS);
  await till.run(PAINTED);
  await till.scan(["2000000000046"]);
  await till.waitForText(refused);
  expect([await till.run(FOCUSED_VALUE), await till.run("return window.showedDigit")]).toEqual(["", false]);
});
