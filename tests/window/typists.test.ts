// A person's typing at the real window, with the keys rolled as a quick hand rolls them: every text
// reaches its field whole, however quick, and its Enter acts.
import { expect, test } from "vitest";
import { startCloud } from "../support";
import { BackOffice } from "../support/back-office";
import { Cashier } from "../support/cashier";
import { type Stroke, strokesAt, typist } from "../support/typist";
import { waitFor } from "../support/wait";
import { openShop, openTill, type Till } from "../support/window";

const REFUSED = /Scan not added|No product has the code/;
const WORDS_PER_MINUTE = [60, 90, 120];

/** Keys in the page since the listener was put in. */
const LISTEN_TO_KEYS = `
  window.lastKeyUp = performance.now();
  addEventListener("keyup", () => { window.lastKeyUp = performance.now(); }, true);`;

async function keysSettled(till: Till) {
  await waitFor("the keys to settle", () => till.run("return performance.now() - window.lastKeyUp > 500"));
}

/** Types the strokes into the focused field, emptied first, and gives what it shows once the keys settle. */
async function typed(till: Till, strokes: Stroke[]) {
  await till.run("document.activeElement.select()");
  till.press("BackSpace");
  await till.run(LISTEN_TO_KEYS);
  await till.strike(strokes);
  await keysSettled(till);
  return till.run("return document.activeElement.value") as Promise<string>;
}

/** A field, how to reach it, its texts, and how to leave it. */
interface Place {
  name: string;
  texts: string[];
  /** What the field shows of a typed text, such as an amount with its grouping. */
  shows?: (text: string) => string;
  reach(cashier: Cashier, office: BackOffice): Promise<unknown>;
  leave?(cashier: Cashier): Promise<unknown>;
}

const MATCHES = "Matches Box of 10";
/** The moments of a quick typist's "Matches Box of 10", each key held 80 ms. */
const MATCHES_AT = [0, 56, 102, 236, 262, 292, 344, 513, 697, 815, 908, 1065, 1237, 1263, 1362, 1545, 1671];

/** Reaches a field by a key, as the cashier does. */
const pressFor = (key: string, field: string) => async (cashier: Cashier) => {
  cashier.till.press(key);
  await cashier.waitForFocus(field);
};

const PLACES: Place[] = [
  {
    name: "the hold note",
    texts: ["Ali bhai, the other three at the gate"],
    reach: pressFor("F6", "Hold note"),
  },
  {
    name: "a credit customer's name",
    texts: ["Ather Hameed Chaudhry"],
    async reach(cashier) {
      await cashier.till.click("Credit");
      await cashier.till.click("Customer Name", "input");
    },
    async leave(cashier) {
      await cashier.till.click("Cancel");
      await cashier.waitForNoDialog();
      await cashier.till.click("Cash");
    },
  },
  {
    name: "Find Item's search",
    texts: ["the iodised salt"],
    reach: pressFor("F2", "barcode"),
  },
  {
    name: "the counted cash",
    texts: ["12500"],
    shows: (text) => Number(text).toLocaleString("en-PK"),
    reach: pressFor("alt+5", "Counted cash amount"),
    async leave(cashier) {
      cashier.till.press("Escape");
      await cashier.till.waitForText("Current Sale");
    },
  },
  {
    name: "a new product's name",
    texts: ["The Other Brand Cheese"],
    async reach(_, office) {
      await office.till.click("Inventory");
      await office.tab("Products");
      await office.till.click("Add Product");
      await office.till.click("Product name", "input");
    },
    async leave(cashier) {
      await cashier.till.click("Cancel");
    },
  },
  {
    name: "a stock adjustment's note",
    texts: ["returned the others, three torn"],
    async reach(_, office) {
      await office.findInInventory("JUICE-200");
      await office.till.click("Adjust Stock");
      await office.till.click("Add a note", "input");
    },
  },
];

test("a quick typist's rolled keys reach every field whole, at 60 to 120 words a minute", async () => {
  const cloud = await startCloud();
  const till = await openTill(cloud);
  const cashier = new Cashier(till, cloud);
  await cashier.startShift(cloud.users.owner);
  const office = new BackOffice(till, cloud);
  await cashier.scan({ "SUGAR-1KG": 1 });
  let seed = 1;
  for (const place of PLACES) {
    await place.reach(cashier, office);
    for (const text of place.texts) {
      for (const pace of WORDS_PER_MINUTE) {
        const shown = await typed(till, typist(text, pace, seed++));
        expect
          .soft(shown, `${text} at ${pace} words a minute into ${place.name}`)
          .toBe(place.shows?.(text) ?? text);
      }
    }
    if (place.name === "a new product's name") {
      const shown = await typed(till, strokesAt(MATCHES, MATCHES_AT));
      expect.soft(shown, `the replay of ${MATCHES}`).toBe(MATCHES);
    }
    expect.soft(await till.text(), `no scan was seen in ${place.name}`).not.toMatch(REFUSED);
    await (place.leave ?? ((cashier: Cashier) => cashier.closeDialog()))(cashier);
  }
}, 300_000);

test("a quick typist's hold note, its first three keys 20 ms apart, holds the sale with the whole note", async () => {
  const { cloud, till, cashier } = await openShop();
  await cashier.scan({ "SUGAR-1KG": 1 });
  await cashier.waitUntilCartSaved();
  till.press("F6");
  await cashier.waitForFocus("Hold note");
  const note = "the cat sat";
  await till.strike(
    strokesAt(`${note}\n`, [0, 20, 40, ...Array.from({ length: 9 }, (_, i) => 140 + 100 * i)]),
  );
  await till.waitForText("HLD-001 held locally.");
  const { value } = await till.invoke("pos_read_runtime_state");
  expect(value.heldSales.map(({ note }: { note: string }) => note)).toEqual([note]);
  expect(await till.text()).not.toMatch(REFUSED);
  expect(cloud.product("SUGAR-1KG").name).toBeTruthy();
});

const POPUP = `return document.querySelector('[aria-label="Close quantity popup"]')?.closest('[role=dialog]').innerText ?? ''`;

test.each([80, 120, 150, 200])(
  "Find Item acts on a person's Enter %i ms after their last key, once the search has answered",
  async (enterAfter) => {
    const { cloud, till, cashier } = await openShop();
    const oil = cloud.product("OIL-1L").name;
    till.press("F2");
    await cashier.waitForFocus("barcode");
    const strokes = typist("cooking oil", 90, enterAfter);
    const last = strokes.at(-1) as Stroke;
    strokes.push({ char: "\n", downAt: last.downAt + enterAfter, upAt: last.downAt + enterAfter + 70 });
    await till.strike(strokes);
    await till.explained(
      waitFor("the quantity popup", async () => (await till.run(POPUP)).includes(oil), 10_000),
    );
  },
);
