import { expect, test } from "vitest";
import { openShop } from "../support/window";

const SMALL_TILL = { screen: { width: 1024, height: 768 } };

test("a dairy sells by tapping and by scanning, also beyond the products that it lists", async () => {
  const { cloud, till, cashier } = await openShop({ shop: "dairy", generatedProducts: 400 }, SMALL_TILL);
  const byName = Object.values(cloud.state.products).toSorted((a, b) => a.name.localeCompare(b.name));
  const unlisted = byName[byName.length - 1];
  const buffalo = cloud.product("BUFFALO-1L");

  await till.click("Add Buffalo Milk");
  till.type(`${buffalo.barcode}\n${buffalo.barcode}\n${unlisted.barcode}\n`);

  await expect
    .poll(() => cashier.cart(), { timeout: 30_000 })
    .toEqual({ [buffalo.name]: 3, [unlisted.name]: 1 });
  await cashier.payCash(50_000);
});

test("a clothing shop shows each variant's picture and sells on credit", async () => {
  const { till, cashier } = await openShop({ shop: "clothing" }, SMALL_TILL);
  await cashier.scan({ "KURTA-NAVY-M": 2 });
  await expect
    .poll(() => till.run("return document.querySelector('.sale-table-row img')?.naturalWidth"), {
      timeout: 30_000,
    })
    .toBeGreaterThan(0);

  await till.click("Credit");
  await till.fill("Customer Name", "Hira Sheikh");
  await till.fill("Customer Phone", "0300-1234567");
  till.press("F12");

  await till.waitForText("Credit Amount");
  expect(till.home.query("SELECT customer_name, customer_phone, grand_total FROM sales")).toEqual([
    { customer_name: "Hira Sheikh", customer_phone: "03001234567", grand_total: 6900 },
  ]);
});

test("a pharmacy sells packs and loose units from chosen batches, never an expired one", async () => {
  const { cloud, till, cashier } = await openShop({ shop: "pharmacy" }, SMALL_TILL);
  till.press("F2");
  await cashier.waitForFocus("barcode");
  till.type(`${cloud.product("EYE-10").barcode}\n`);
  await till.waitForText("No remaining stock is available.");
  till.press("Escape");
  await cashier.waitForFocus("barcode");
  await cashier.closeDialog();
  await cashier.scan({ "AMOX-500": 3, "OMEP-20": 2 });

  await till.click("Amoxicillin");
  await till.fill("Box quantity", "1");
  await till.click("Select batches");
  await till.waitForText("103 / 103 units");
  expect(await till.run(`return document.querySelector('[aria-label="Units from AX118"]').disabled`)).toBe(
    true,
  );
  await till.click("Save");
  await cashier.payCash(5000);

  await till.waitForText("3 Capsule + 1 Box (103 Capsule)");
  expect(await cashier.figure("Grand Total")).toBe("Rs 2,201.15");
  const [{ items }] = (await till.invoke("pos_list_local_sales")).value;
  const batch = Object.values(cloud.state.batches).find(({ batchNo }) => batchNo === "AX204");
  expect(items).toHaveLength(2);
  expect(items).toContainEqual(
    expect.objectContaining({ batchAllocations: [{ batchId: batch?.id, quantity: 103 }] }),
  );
});
