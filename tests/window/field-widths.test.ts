// A text field's size is held, so that typing into it lays out nothing around it. Held, it must keep
// the place that the browser gives it by its content: in a toolbar, in a row of dates and in a table.
import { expect, test } from "vitest";
import { waitFor } from "../support";
import { openBackOffice } from "../support/back-office";

/** Runs in the page: every text field's box, held as the page holds it and let free. */
const HELD_AND_FREE = `
  const boxes = () => [...document.querySelectorAll(".input:has(> input)")].map((box) => {
    const { x, y, width, height } = box.getBoundingClientRect();
    return [box.querySelector("input").ariaLabel ?? "", ...[x, y, width, height].map(Math.round)];
  });
  const held = boxes();
  const free = document.head.appendChild(document.createElement("style"));
  free.textContent = ".input > input { contain: none !important; }";
  const unheld = boxes();
  free.remove();
  return [held, unheld];`;

test.each([
  { width: 1024, height: 768 },
  { width: 1600, height: 900 },
])("text fields keep their places at $width x $height", async (screen) => {
  const { till, office } = await openBackOffice({}, { screen });
  const compare = async (where: string, field: string) => {
    await waitFor(where, () =>
      till.run(`return !!document.querySelector('.input > input[aria-label^="${field}"]')`),
    );
    const [held, free] = await till.run(HELD_AND_FREE);
    expect(held.length, where).toBeGreaterThan(0);
    // The browser's own width comes from the font's character widths, which the held one matches to a
    // pixel or two: what matters is that no field shrinks to nothing or widens its column.
    const moved = held.filter((box: number[], index: number) =>
      box.some((value, part) => part > 0 && Math.abs(value - free[index][part]) > 4),
    );
    expect(
      moved.map((box: number[]) => [box, free[held.indexOf(box)]]),
      where,
    ).toEqual([]);
  };
  await office.tab("Products");
  await compare("the product list's toolbar", "Filter products by category");
  await office.tab("Vendors");
  await compare("the vendors' dates", "Invoice / Received From");
  await office.tab("Products");
  await till.click("Add Product");
  await compare("a new product's variant table", "Barcode of Single product");
});
