import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { saveProduct, setStock } from "../../tools/cloud/writes";
import { type Cloud, waitFor } from "../support";
import { openShop } from "../support/window";

type Shop = Awaited<ReturnType<typeof openShop>>;

const PATIENT = { timeout: 30_000 };
const cloudSales = (cloud: Cloud) => Object.values(salesOf(cloud.state));

/** F2, the query, Enter for the first match and Enter for a quantity of 1, then Escape. */
async function addThroughFindItem({ till, cashier }: Shop, query: string, selected: string) {
  till.press("F2");
  await cashier.waitForFocus("barcode");
  till.typeByHand(query);
  await till.waitForText(`Selected: ${selected}`);
  till.press("Return");
  await till.waitForText("Line total");
  till.press("Return");
  await cashier.waitForFocus("barcode");
  await cashier.closeDialog();
}

test("a whole shift without the mouse, with the cloud down for the sale", async () => {
  const shop = await openShop();
  const { cloud, till, cashier } = shop;
  cloud.goOffline();

  await cashier.scan({ "RICE-5KG": 1, "MILK-1L": 3 });
  await addThroughFindItem(shop, "white sug", "White Sugar");

  await cashier.waitForFocus("Quantity");
  till.press("5", "Up", "2", "Up", "Delete");
  await expect
    .poll(() => cashier.cart(), PATIENT)
    .toEqual({ "Full Cream Milk 1 L": 2, "White Sugar 1 kg": 5 });

  await cashier.tabTo("Add");
  till.press("Return");
  await cashier.waitForFocus("Discount amount");
  till.type("10\n");
  await cashier.waitForNoDialog();
  await cashier.payCash(2000);
  expect([await cashier.figure("Grand Total"), await cashier.figure("Change Given")]).toEqual([
    "Rs 1,242",
    "Rs 758",
  ]);

  cloud.goOnline();
  await cashier.syncUntil("Online - Synced");
  expect(cloudSales(cloud)).toHaveLength(1);

  till.press("alt+5");
  await cashier.waitForFocus("Counted cash amount");
  expect(await cashier.figure("Expected cash")).toBe("Rs 6,242");
  till.typeByHand("6200\n");
  await till.waitForText("Start a counter session");
  expect(till.home.query("SELECT status, closing_cash, variance FROM register_sessions")).toEqual([
    { status: "CLOSED", closing_cash: 6200, variance: -42 },
  ]);
});

test("a scan while a line's quantity has the focus adds its product and leaves the line alone", async () => {
  const { cloud, till, cashier } = await openShop();
  await cashier.scan({ "MILK-1L": 1 });
  await cashier.waitForFocus("Quantity");
  till.type(`${cloud.product("SUGAR-1KG").barcode}\n`);
  await till.waitForText("Line total");
  till.press("Return");
  await cashier.waitForFocus("barcode");
  await cashier.closeDialog();
  await expect
    .poll(() => cashier.cart(), PATIENT)
    .toEqual({ "Full Cream Milk 1 L": 1, "White Sugar 1 kg": 1 });
});

test("scans in a row through the quantity popup add a unit of each, at the quantity the popup shows", async () => {
  const { cloud, till, cashier } = await openShop();
  const popupOf = () =>
    till.run(
      "return document.querySelector('[aria-label=\"Close quantity popup\"]')?.closest('[role=dialog]').innerText",
    );
  const skus = ["RICE-5KG", "SUGAR-1KG", "RICE-5KG", "SALT-800G"];
  for (const [at, sku] of skus.entries()) {
    till.type(`${cloud.product(sku).barcode}\n`);
    const { name } = cloud.product(sku);
    // The popups come and go: the one for this scan shows, and no earlier one stays behind it.
    await waitFor(`the popup of scan ${at + 1}`, async () => (await popupOf())?.includes(name));
    expect(
      await till.run("return document.querySelectorAll('[aria-label=\"Close quantity popup\"]').length"),
    ).toBe(1);
  }
  till.press("Return");
  await cashier.waitForFocus("barcode");
  await cashier.closeDialog();
  await expect
    .poll(() => cashier.cart(), PATIENT)
    .toEqual({ "Basmati Rice 5 kg": 2, "White Sugar 1 kg": 1, "Iodised Salt 800 g": 1 });
});

test("a scan into a dialog changes none of its fields and says that it was not taken", async () => {
  const { cloud, till, cashier } = await openShop();
  const scan = () => till.type(`${cloud.product("SALT-800G").barcode}\n`);
  await cashier.scan({ "SUGAR-1KG": 1 });
  const total = await cashier.figure("Grand Total");
  await till.click("Add");
  await cashier.waitForFocus("Discount amount");
  scan();
  await till.waitForText("Close this dialog to scan.");
  expect(await till.run("return document.activeElement.value")).toBe("0");
  expect(await cashier.figure("New total")).toBe(total);
  await till.click("Cancel");
  await cashier.waitForNoDialog();

  till.press("F6");
  await cashier.waitForFocus("Hold note");
  scan();
  await till.waitForText("Close this dialog to scan.");
  expect(await till.run("return document.activeElement.value")).toBe("");
  await cashier.closeDialog();
  expect(await cashier.cart()).toEqual({ "White Sugar 1 kg": 1 });
  expect(await cashier.figure("Grand Total")).toBe(total);
});

test("a quantity typed after a dialog closes, or after a click, replaces the old one", async () => {
  const shop = await openShop();
  const { till, cashier } = shop;
  await cashier.scan({ "SALT-800G": 1 });
  await cashier.waitForFocus("Quantity");
  await addThroughFindItem(shop, "salt", "Iodised Salt");
  await cashier.waitForFocus("Quantity");
  till.typeByHand("3");
  await expect.poll(() => cashier.cart(), PATIENT).toEqual({ "Iodised Salt 800 g": 3 });

  await cashier.waitUntilCartSaved();
  await till.run("document.activeElement.blur()");
  await till.click("Quantity", "input");
  till.typeByHand("5\t");
  await expect.poll(() => cashier.cart(), PATIENT).toEqual({ "Iodised Salt 800 g": 5 });
});

test("a click into the popup's quantity or the counted cash selects it, so typed digits replace it", async () => {
  const { cloud, till, cashier } = await openShop();
  const clickAndType = async (label: string, digits: string) => {
    await till.run("document.activeElement.blur()");
    await till.click(label, "input");
    till.typeByHand(`${digits}\n`);
  };
  till.press("F2");
  await cashier.waitForFocus("barcode");
  till.type(`${cloud.product("SALT-800G").barcode}\n`);
  await till.waitForText("Line total");
  await clickAndType("Quantity", "3");
  await cashier.waitForFocus("barcode");
  await cashier.closeDialog();
  await expect.poll(() => cashier.cart(), PATIENT).toEqual({ "Iodised Salt 800 g": 3 });

  await cashier.payCash(5000);
  till.press("alt+5");
  await cashier.waitForFocus("Counted cash amount");
  expect(await till.run("return document.activeElement.value")).toBe("5,180");
  await clickAndType("Counted cash amount", "5100");
  await till.waitForText("Start a counter session");
  expect(till.home.query("SELECT closing_cash FROM register_sessions")).toEqual([{ closing_cash: 5100 }]);
});

test("fast edits, holds and a deleted hold survive a kill, and the cart never locks", async () => {
  const { cloud, till, cashier } = await openShop();
  for (const [note, sku] of [
    ["first", "RICE-5KG"],
    ["second", "SUGAR-1KG"],
  ]) {
    await cashier.scan({ [sku]: 2 });
    await cashier.waitUntilCartSaved();
    till.press("F6");
    await cashier.waitForFocus("Hold note");
    till.typeByHand(`${note}\n`);
    await cashier.waitForNoDialog();
  }
  till.press("F6");
  await till.click("Delete HLD-001");
  await till.waitForText("HLD-001 removed.");
  await cashier.closeDialog();
  await cashier.scan({ "MILK-1L": 1, "SOAP-135G": 1 });
  await cashier.waitForFocus("Quantity");
  till.press(...Array(8).fill(["3", "Up", "4", "Down"]).flat(), "1", "7");
  const cart = { "Full Cream Milk 1 L": 4, "Bath Soap 135 g": 17 };
  await expect.poll(() => cashier.cart(), PATIENT).toEqual(cart);
  await cashier.waitUntilCartSaved();

  await till.restart();
  await cashier.signIn(cloud.users.secondCashier);
  expect(await cashier.cart()).toEqual(cart);
  await cashier.scan({ "SALT-800G": 1 });
  await cashier.payCash(5000);

  till.press("n");
  await till.click("Hold (1)");
  await till.click("Resume");
  await expect.poll(() => cashier.cart(), PATIENT).toEqual({ "White Sugar 1 kg": 2 });
  await cashier.payCash(320);
  await waitFor("both sales in the cloud", () => cloudSales(cloud).length === 2);
});

test("totals that the cloud quotes differently are reviewed, confirmed and charged", async () => {
  const { cloud, till, cashier } = await openShop();
  await cashier.scan({ "TEA-475G": 2, "MILK-1L": 1 });
  const { id, attributes } = cloud.product("TEA-475G");
  saveProduct(cloud.state, {
    id,
    attributes: { itemPolicy: { ...attributes.itemPolicy, saleDiscountPercent: "20.00" } },
  });

  await cashier.tender(3000);
  await till.waitForText("Review item policy totals");
  expect(await cashier.figure("Grand total")).toBe("Rs 1,858.00");
  await till.click("Confirm totals");
  await till.waitForText("Exact totals confirmed.");
  await cashier.waitUntilSynced();
  till.press("F12");

  await till.waitForText("Sale Receipt");
  expect(till.home.query("SELECT grand_total FROM sales")).toEqual([{ grand_total: 1858 }]);
});

test("stock that is gone marks its line, and the corrected cart sells", async () => {
  const { cloud, till, cashier } = await openShop();
  await cashier.scan({ "MILK-1L": 1, "PASTE-150G": 4 });
  setStock(cloud.state, cloud.product("PASTE-150G").id, 1);
  await till.invoke("pos_refresh_management_cache");
  await cashier.syncUntil("Only 1 available now.");

  await cashier.tender(2000);
  await till.waitForText("Please adjust the red items");
  await till.click("Remove Toothpaste");
  await cashier.waitUntilCartSaved();
  till.press("F12");
  await till.waitForText("Sale Receipt");
  expect(till.home.query("SELECT grand_total FROM sales")).toEqual([{ grand_total: 290 }]);
});

test("a sale whose outcome is unknown is charged once, as first sent, after a kill and by another cashier", async () => {
  const { cloud, till, cashier } = await openShop();
  await cashier.scan({ "TEA-475G": 2 });
  till.home.query(
    "CREATE TRIGGER trouble BEFORE DELETE ON mesh_attempt BEGIN SELECT RAISE(ABORT, 'disk trouble'); END",
  );
  await cashier.tender(2000);
  await till.waitForText("Receipt recovery pending");

  await till.restart();
  await cashier.signIn(cloud.users.secondCashier);
  expect(await cashier.figure("Grand Total")).toBe("Rs 1,764");
  till.press("F7");
  await till.waitForText("Verify the pending sale before clearing it.");
  till.home.query("DROP TRIGGER trouble");
  till.press("F12");

  await till.waitForText("Sale Receipt");
  expect(till.home.query("SELECT cashier, grand_total FROM sales")).toEqual([
    { cashier: cloud.users.cashier.displayName, grand_total: 1764 },
  ]);
});

/** Runs in the page: what a press of Enter would act on, and whether a menu of the top navigation is open. */
const KEYBOARD_PLACE = `
  const focused = document.activeElement;
  return {
    inTopNavigation: !!focused.closest(".top-navigation"),
    inCart: !!focused.closest(".sale-table-row"),
    menuOpen: !!document.querySelector(".top-navigation [role=menu]"),
  };`;

test("on a small till a closed dialog hands the keyboard to the sale, never to the Store menu", async () => {
  const { till, cashier } = await openShop({}, { screen: { width: 1024, height: 768 } });
  await till.click("Store: Gulberg General Store");
  await till.waitForText("Change Password");
  till.press("Escape");
  await cashier.scan({ "SUGAR-1KG": 1 });
  const onTheSale = { inTopNavigation: false, inCart: true, menuOpen: false };
  await expect.poll(() => till.run(KEYBOARD_PLACE), PATIENT).toEqual(onTheSale);
  till.press("Return");
  expect(await till.run(KEYBOARD_PLACE)).toEqual(onTheSale);

  // A dialog that the menu itself opened gives the keyboard to the sale too.
  await till.click("Store: Gulberg General Store");
  await till.click("About");
  await cashier.closeDialog();
  await expect.poll(() => till.run(KEYBOARD_PLACE), PATIENT).toEqual(onTheSale);

  await cashier.waitUntilCartSaved();
  till.press("F6");
  await cashier.waitForFocus("Hold note");
  await cashier.closeDialog();
  await expect.poll(() => till.run(KEYBOARD_PLACE), PATIENT).toEqual(onTheSale);
});

test("counted cash shows its paisa as money does", async () => {
  const { till, cashier } = await openShop({}, { screen: { width: 1024, height: 768 } });
  await cashier.scan({ "ECLAIR-1": 1 });
  await cashier.payCash(500);
  till.press("alt+5");
  await cashier.waitForFocus("Counted cash amount");
  expect(await cashier.figure("Expected cash")).toBe("Rs 5,175.50");
  expect(await till.run("return document.activeElement.value")).toBe("5,175.50");
  till.typeByHand("5175.5");
  const counted = `return document.querySelector('[aria-label="Counted cash amount"]').value`;
  // The keys reach a busy page later than the typist sends them: leave the field once they are all in.
  await expect.poll(() => till.run(counted), PATIENT).toBe("5,175.5");
  await till.run("document.activeElement.blur()");
  expect(await till.run(counted)).toBe("5,175.50");
});
