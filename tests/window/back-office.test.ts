import { expect, test } from "vitest";
import { batchesOf } from "../../tools/cloud/features/management/inventory";
import { receiptsOf } from "../../tools/cloud/features/management/purchases";
import { drawSamplePicture, samplePicturePath } from "../../tools/cloud/samples/pictures";
import { startCloud, waitFor } from "../support";
import { BackOffice, openBackOffice } from "../support/back-office";
import { Cashier } from "../support/cashier";
import { openTill, type Till } from "../support/window";

/** Hands a picture to the page's file chooser, as the system's dialog would. */
function choosePicture(till: Till) {
  const png = drawSamplePicture(samplePicturePath("shirt", "24407a").split("/").at(-1) ?? "");
  return till.run(
    `const chosen = new DataTransfer();
     chosen.items.add(new File([Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0))], "front.png", { type: "image/png" }));
     const chooser = document.querySelector("input[type=file]");
     chooser.files = chosen.files;
     chooser.dispatchEvent(new Event("change", { bubbles: true }));`,
    png?.toString("base64"),
  );
}

test("retail: a new product with variants, a carton and a picture is received on credit and sold", async () => {
  const cloud = await startCloud();
  const till = await openTill(cloud);
  const [cashier, office] = [new Cashier(till, cloud), new BackOffice(till, cloud)];
  await cashier.startShift(cloud.users.owner);
  await till.click("Inventory");

  await office.tab("Products");
  await till.click("Add Product");
  await till.fill("Product name", "Fruit Nectar");
  await office.pick("Category", "Drinks");
  await choosePicture(till);
  await waitFor("the upload", () => till.run("return !!document.querySelector('.picture-tile img')"));
  await till.click("Add variant");
  await office.pick("Variation type 1", "Flavour");
  await office.pick("Option", "Mango");
  await office.fillIn({ SKU: "NECTAR-M", Barcode: "8960001", Cost: "60", Price: "80" });
  await till.click("Done");
  await till.click("Add variant");
  await office.pick("Option", "Orange");
  await office.fillIn({ SKU: "NECTAR-O", Price: "85" });
  await till.click("Done");
  await till.click("Packaging of Mango");
  await till.click("Multipack");
  await office.pick("Packaging unit", "Carton");
  await till.fill("Quantity in the package", "12");
  await till.click("Done");
  await till.click("Save Product");
  await till.waitForText("Fruit Nectar - Orange");
  expect(cloud.product("NECTAR-O").media).toHaveLength(1);

  await office.tab("Purchases");
  await till.click("Add Vendor");
  await till.fill("Vendor Name", "Hunza Juices");
  await till.click("Save Vendor");
  await cashier.waitForNoDialog();
  await office.pick("Search receiving products", "NECTAR-M", "Fruit Nectar - Mango");
  await office.fillIn({ "Qty of": "2", "Rate of": "700" });
  await till.choose("Payment Type", "Credit");
  await till.fill("Due date", "12312030");
  await till.click("Post Purchase");
  await till.waitForText("+24 piece");
  expect(receiptsOf(cloud.state)).toMatchObject([{ vendorName: "Hunza Juices", creditAmount: "1400.00" }]);

  till.press("Escape");
  await till.waitForText("Current Sale");
  await cashier.scan({ "NECTAR-M": 1 });
  await cashier.payCash(100);
  await waitFor("the sale to reach the cloud", () => office.stockOf("NECTAR-M") === 23);
});

test("pharmacy: a loose tablet is received with a bonus, its batch corrected, and five returned", async () => {
  const { cloud, till, office } = await openBackOffice({ shop: "pharmacy" });
  await office.tab("Products");
  await till.click("Add Product");
  await office.fillIn({
    Name: "Cetirizine",
    "Pieces In Packing": "10",
    "Purchase Price": "90",
    "Sales Price": "120",
  });
  await till.choose("Form", "Tablet");
  await office.pick("Strength", "10mg", '+ Add "10mg"');
  await till.choose("Preferred supplier", "Indus");
  await office.fillIn({
    "Supplier Rate": "100",
    "Supplier Disc%": "10",
    "Supplier Qty": "2",
    "Supplier Bonus": "1",
  });
  await till.click("Save Product");
  const { id, sku } = await till.explained(
    waitFor("the medicine", () =>
      Object.values(cloud.state.products).find(({ name }) => name === "Cetirizine"),
    ),
  );
  await till.waitForText(/Selected Product\s+Cetirizine/);

  await office.tab("Purchases");
  await office.pick("Search receiving products", "Cetirizine");
  await till.waitForText("Confirm actual delivery of 2 paid + 1 bonus packs?");
  await till.click("Confirm");
  await till.click("Post Purchase");
  await till.waitForText("Enter expiry date for every required paid and bonus receiving row.");
  await office.fillIn({
    "Batch of Cetirizine": "CT1",
    "Expiry of Cetirizine (MM": "06302030",
    "Expiry of Cetirizine (Bonus)": "06302030",
  });
  await till.click("Post Purchase");
  await till.click("Edit Purchase");
  await office.fillIn({ "Batch number": "CT7", "Correction reason": "Misread label" });
  await till.click("Save Corrections");
  await till.waitForText("Purchase corrections saved.");

  await till.click("New Purchase");
  await till.click("Vendor Returns");
  await till.waitForText("stock");
  await till.fill("Search product", "Cetirizine");
  await till.click("Add Product");
  await till.choose("Return batch", "CT7");
  await till.fill("Return of", "5");
  await till.click("Return Stock");
  await till.waitForText("RET-00001 saved. Inventory stock reduced.");

  expect(batchesOf(cloud.state, id)).toMatchObject([
    { batchNo: "CT7", availableQty: 15 },
    { availableQty: 10 },
  ]);
  const { value: batches } = await till.invoke("pos_product_batches", { productId: id });
  expect(batches.map((batch: { availableQty: number }) => batch.availableQty).sort()).toEqual([10, 15]);
  await office.findInInventory(sku ?? "");
  await till.click("View History");
  await till.waitForText(/Purchase Return\s+-5\s+30\s+25/);
});

test.for([
  ["products", ["Products", "Purchases", "Vendors"], "Add Product"],
  ["inventory", ["Purchases", "Inventory", "Vendors"], "Adjust Stock"],
] as const)("a user with only %s sees only those modules", async ([permission, tabs, firstScreen]) => {
  const cloud = await startCloud();
  cloud.users.cashier.permissions = ["pos", permission];
  const office = new BackOffice(await openTill(cloud), cloud);
  await office.enter(cloud.users.cashier);
  await office.till.waitForText(firstScreen);
  expect(await office.tabs()).toEqual(tabs);
});

/** In the page: whether the whole line can be seen, inside its box and the window, with nothing over it. */
const IN_VIEW = `
  const inView = (row) => {
    const box = row.closest(".table-scroll").getBoundingClientRect();
    const { top, bottom, left, right } = row.getBoundingClientRect();
    const inside = top >= box.top - 1 && bottom <= box.bottom + 1 && top >= 0 && bottom <= innerHeight;
    const points = [top + 2, (top + bottom) / 2, bottom - 2];
    return inside && points.every((y) => row.contains(document.elementFromPoint((left + right) / 2, y)));
  };
  const rows = [...document.querySelectorAll(".receiving-grid tbody tr")];`;

test("on a small till an invoice of six lines is received line by line", async () => {
  const { cloud, till, office } = await openBackOffice({}, { screen: { width: 1024, height: 768 } });
  await office.tab("Purchases");
  const skus = ["RICE-5KG", "FLOUR-10KG", "SUGAR-1KG", "SALT-800G", "LENTIL-1KG", "OIL-1L"];
  for (const [index, sku] of skus.entries()) {
    await office.pick("Search receiving products", sku, cloud.product(sku).name);
    await waitFor(`line ${index + 1} in view`, () =>
      till.run(`${IN_VIEW} return rows.length === ${index + 1} && inView(rows.at(-1))`),
    );
  }
  // The whole invoice fits the window: only the lines scroll, and the tabs and the payment stay in view.
  const screen = `const box = document.querySelector(".screen-content"); return box.scrollHeight - box.clientHeight`;
  expect(await till.run(screen)).toBe(0);
  const seen = `return [...arguments[0]].every((text) => {
    const shown = [...document.querySelectorAll("[role=tab], button, .field-label")].find((each) => each.textContent.trim() === text);
    const { top, bottom } = shown.getBoundingClientRect();
    return top >= 0 && bottom <= innerHeight;
  })`;
  expect(await till.run(seen, ["Products", "Vendors", "Payment Type", "Post Purchase"])).toBe(true);
  await till.screenshot("/tmp/receiving-1024.png");
  expect(await till.run(`${IN_VIEW} return rows.filter(inView).length`)).toBeGreaterThanOrEqual(4);
  // Its scroll bar shows before anyone scrolls.
  const scrollBar = `const box = document.querySelector(".receiving-lines .table-scroll"); return box.offsetWidth - box.clientWidth`;
  expect(await till.run(scrollBar)).toBeGreaterThan(0);
  for (const index of skus.keys()) {
    const scrolledTo = `${IN_VIEW} rows[${index}].scrollIntoView({ block: "nearest" }); return inView(rows[${index}])`;
    expect(await till.run(scrolledTo)).toBe(true);
  }
  await till.fill("Qty of Cooking Oil", "12");
  const paymentInReach = `
    const label = [...document.querySelectorAll(".field-label")].find(({ textContent }) => textContent === "Payment Type");
    const control = label.closest("label").querySelector("select");
    control.scrollIntoView({ block: "nearest" });
    const { left, top, width, height } = control.getBoundingClientRect();
    return document.elementFromPoint(left + width / 2, top + height / 2) === control;`;
  expect(await till.run(paymentInReach)).toBe(true);
  await till.click("Post Purchase");
  await till.waitForText("+12");
  expect(receiptsOf(cloud.state)).toHaveLength(1);
});

test("with the cloud away the inventory says it cannot connect, and not that no product matches", async () => {
  const { cloud, till, office } = await openBackOffice();
  cloud.goOffline();
  await office.tab("Inventory");
  await till.click("Refresh");
  await till.waitForText("Unable to connect");
  expect(await till.text()).not.toContain("No matching products");
});

test("a product whose stock unit was never saved: an unchanged Save Changes writes nothing, and the unit's own step confirms it for Adjust Stock", async () => {
  const { cloud, till, office } = await openBackOffice();
  const productWrites = () =>
    cloud.requests.filter(
      ({ method, path }) => method !== "GET" && /^\/merchant\/(retail|products)/.test(path),
    ).length;
  const before = office.stockOf("RICE-5KG");
  await office.findInInventory("RICE-5KG");
  await till.click("Adjust Stock");
  await till.click("Review product units");
  await till.waitForText("This product's stock unit is not confirmed yet");
  await till.click("Save Changes");
  await till.waitForText("No changes to save.");
  expect(productWrites()).toBe(0);
  await till.screenshot("/tmp/unconfirmed-unit.png");

  await till.click("Confirm Unit and Packaging");
  await waitFor("the confirmed unit", () => productWrites() === 1);
  await office.findInInventory("RICE-5KG");
  await till.click("Adjust Stock");
  await till.fill("Quantity", "5");
  await till.click("Add 5 Piece");
  await waitFor("the added stock", () => office.stockOf("RICE-5KG") === before + 5);
});
