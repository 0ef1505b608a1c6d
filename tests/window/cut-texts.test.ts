// Nothing that a cashier or owner reads is cut short on the smallest screen the program supports.
import { expect, test } from "vitest";
import { openBackOffice } from "../support/back-office";
import { openShop } from "../support/window";

const SMALL_TILL = { screen: { width: 1024, height: 768 } };

/** Runs in the page: the texts of the topmost dialog, or else of the screen, that their boxes cut short. */
const CUT_TEXTS = `
  const within = [...document.querySelectorAll("[role=dialog], [role=alertdialog]")].at(-1) ?? document.querySelector("main");
  const shown = (element) => element.getClientRects().length > 0;
  const measure = document.createElement("canvas").getContext("2d");
  const room = (element) => {
    const style = getComputedStyle(element);
    return element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  };
  const widthOf = (element, text) => {
    measure.font = getComputedStyle(element).font;
    return measure.measureText(text).width;
  };
  const fields = [...within.querySelectorAll("input:not([type=checkbox], [type=radio], [type=date]), select")]
    .filter(shown)
    .map((field) => [field, field.tagName === "SELECT" ? field.selectedOptions[0]?.text ?? "" : field.value || field.placeholder])
    .filter(([field, text]) => widthOf(field, text) > room(field) + 1)
    .map(([, text]) => text);
  const ellipsed = [...within.querySelectorAll("*")]
    .filter((element) => shown(element) && getComputedStyle(element).textOverflow === "ellipsis")
    .filter((element) => element.scrollWidth > element.clientWidth + 1)
    .map((element) => element.textContent);
  return [...fields, ...ellipsed];`;

test.for([
  { width: 1024, height: 768 },
  { width: 1366, height: 768 },
])("the product editors show their fields' texts whole at $width x $height", async (screen) => {
  const { till, office } = await openBackOffice({}, { screen });
  await office.tab("Products");
  await till.click("Add Product");
  await till.waitForText("Familiar item entry");
  expect(await till.run(CUT_TEXTS)).toEqual([]);

  const pharmacy = await openBackOffice({ shop: "pharmacy" }, { screen });
  await pharmacy.office.tab("Products");
  await pharmacy.till.click("Add Product");
  await pharmacy.till.choose("Category", "Tablets And Capsules");
  expect(await pharmacy.till.run(CUT_TEXTS)).toEqual([]);
});

test("the dairy's sale and a pharmacy's Find Item show their texts whole", async () => {
  const dairy = await openShop({ shop: "dairy" }, SMALL_TILL);
  for (const sku of ["BUFFALO-1L", "CHOCO-250", "GHEE-1KG", "MILK-1L", "CREAM-200G"]) {
    await dairy.till.click(`Add ${dairy.cloud.product(sku).name}`);
  }
  await dairy.till.waitForText("5 items");
  await dairy.till.waitForText("Added");
  expect(await dairy.till.run(CUT_TEXTS)).toEqual([]);

  const { till, cashier } = await openShop({ shop: "pharmacy" }, SMALL_TILL);
  till.press("F2");
  await cashier.waitForFocus("barcode");
  till.typeByHand("m");
  await till.waitForText("Junior Fever Suspension 90 ml");
  // An ordinary medicine's name keeps to one line; only a long one may take a second.
  const wrapped = `return [...document.querySelectorAll(".scan-results-table .item-cell strong")]
    .filter((name) => name.getClientRects().length > (name.textContent.length > 25 ? 2 : 1))
    .map((name) => name.textContent)`;
  expect(await till.run(wrapped)).toEqual([]);
  expect(await till.run(CUT_TEXTS)).toEqual([]);
});
