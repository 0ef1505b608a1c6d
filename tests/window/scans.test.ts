import { expect, test } from "vitest";
import { ordersOf } from "../../tools/cloud/features/orders";
import { openBackOffice } from "../support/back-office";
import { openShop } from "../support/window";

type Shop = Awaited<ReturnType<typeof openShop>>;
type Office = Awaited<ReturnType<typeof openBackOffice>>;

const IN_DIALOG = "Scan not added. Close this dialog to scan.";
const ON_SCREEN = "Scan not added here.";
const SMALL_TILL = { screen: { width: 1024, height: 768 } };
const PATIENT = { timeout: 30_000 };
const FOCUSED_VALUE = "return document.activeElement.value";

/**
 * Scans the product's code at a scanner's speed into whatever has the focus, waits for the page to
 * say that it was not added, and checks that what `unchanged` reads stayed as it was.
 */
const scanRefused = (shop: Shop | Office, sku: string, note: string, unchanged: () => Promise<unknown>) =>
  scanCodeRefused(shop, `${shop.cloud.product(sku).barcode}`, note, unchanged);

/** Like `scanRefused`, for any code, such as a shelf label's that no product has. */
async function scanCodeRefused(
  { till }: Shop | Office,
  code: string,
  note: string,
  unchanged: () => Promise<unknown>,
) {
  const before = await unchanged();
  till.type(`${code}\n`);
  await till.waitForText(note);
  expect(await unchanged()).toEqual(before);
}

const openSessions = ({ till }: Shop) =>
  till.home.query("SELECT status FROM register_sessions WHERE status = 'OPEN'");

/** Busies the page for a while on every key, as a slow till does: keys come to it late, stamped on time. */
const SLOW_PAGE = `addEventListener("keydown", () => {
  const until = performance.now() + 40;
  while (performance.now() < until);
}, true)`;

test.each<[string, () => Promise<void>]>([
  [
    "a scan into the counted or the opening cash leaves the register as it was",
    async () => {
      const shop = await openShop();
      const { till, cashier } = shop;
      till.press("alt+5");
      await cashier.waitForFocus("Counted cash amount");
      await scanRefused(shop, "SALT-800G", ON_SCREEN, async () => [
        await till.run(FOCUSED_VALUE),
        openSessions(shop),
      ]);
      till.press("Return");
      await cashier.waitForFocus("Opening cash");
      await scanRefused(shop, "SALT-800G", ON_SCREEN, async () => [
        await till.run(FOCUSED_VALUE),
        openSessions(shop),
        await till.text().then((text) => text.includes("Start a counter session")),
      ]);
    },
  ],
  [
    "a scan into the return quantity of a sale found in the history changes nothing",
    async () => {
      const shop = await openShop();
      const { till, cashier } = shop;
      await cashier.scan({ "RICE-5KG": 4 });
      await cashier.payCash(20_000);
      till.press("alt+3");
      await till.waitForText("Showing 1-1 of 1 transactions");
      till.press("Return");
      await till.click("Refund / Return");
      await till.click("Return quantity of Basmati Rice", "input");
      await scanRefused(shop, "RICE-5KG", IN_DIALOG, async () => [
        await till.run(FOCUSED_VALUE),
        await cashier.figure("Refund amount"),
      ]);
    },
  ],
  [
    "a scan into a line's quantity or the cash of a dairy adds its product and changes neither",
    async () => {
      const shop = await openShop({ shop: "dairy" }, SMALL_TILL);
      const { till, cashier } = shop;
      const milk = shop.cloud.product("MILK-1L");
      const scan = () => till.type(`${milk.barcode}\n`);
      await till.click("Add Buffalo Milk");
      await till.click("Quantity", "input");
      scan();
      await expect.poll(() => cashier.cart(), PATIENT).toEqual({ "Buffalo Milk 1 L": 1, [milk.name]: 1 });

      const cash = () => till.run("return document.querySelector('[aria-label=\"Cash Received\"]').value");
      await till.click("Cash Received", "input");
      const cashBefore = await cash();
      scan();
      await expect.poll(() => cashier.cart(), PATIENT).toEqual({ "Buffalo Milk 1 L": 1, [milk.name]: 2 });
      expect(await cash()).toBe(cashBefore);
    },
  ],
  [
    "a scan into the notes of a stock adjustment ready to send sends nothing",
    async () => {
      const back = await openBackOffice();
      const { till, office } = back;
      await office.findInInventory("JUICE-200");
      await till.click("Adjust Stock");
      await till.fill("Quantity", "2");
      await till.click("Add a note", "input");
      await scanRefused(back, "SALT-800G", IN_DIALOG, async () => [
        await till.run(FOCUSED_VALUE),
        office.stockOf("JUICE-200"),
      ]);
    },
  ],
  [
    "a scan into a product's category adds no category named by the code",
    async () => {
      const back = await openBackOffice();
      const { till, cloud, office } = back;
      await office.tab("Products");
      await till.click("Add Product");
      await till.click("Select or type category", "input");
      await scanRefused(back, "SALT-800G", IN_DIALOG, async () => [
        await till.run(FOCUSED_VALUE),
        Object.keys(cloud.state.categories).length,
      ]);
    },
  ],
  [
    "a scan on Online Orders with an order chosen and no field focused moves no order on",
    async () => {
      const shop = await openShop();
      const { till, cloud } = shop;
      const status = () =>
        ordersOf(cloud.state).find(({ orderNumber }) => orderNumber === "WEB-1001")?.status;
      till.press("alt+2");
      await till.click("#WEB-1001");
      await till.waitForText("Accept / Check Availability");
      await till.run("document.activeElement.blur()");
      await scanRefused(shop, "SALT-800G", ON_SCREEN, async () => [
        status(),
        await till.text().then((text) => text.includes("Accept / Check Availability")),
      ]);
    },
  ],
  [
    "a scan into the note of a credit sale, a text area, leaves it empty",
    async () => {
      const shop = await openShop();
      const { till, cashier } = shop;
      await cashier.scan({ "SUGAR-1KG": 1 });
      await till.click("Credit");
      await till.click("Note / Address / Received By", "textarea");
      await scanRefused(shop, "SALT-800G", IN_DIALOG, () => till.run(FOCUSED_VALUE));
    },
  ],
  [
    "a scan into the hold note of a page that handles each key late leaves it empty",
    async () => {
      const shop = await openShop();
      const { till, cashier } = shop;
      await cashier.scan({ "SUGAR-1KG": 1 });
      till.press("F6");
      await cashier.waitForFocus("Hold note");
      await till.run(SLOW_PAGE);
      await scanRefused(shop, "SALT-800G", IN_DIALOG, async () => [
        await till.run(FOCUSED_VALUE),
        await cashier.cart(),
      ]);
    },
  ],
  [
    "a code with letters scanned at the receipt neither prints nor starts a new sale",
    async () => {
      const shop = await openShop();
      const { till, cashier } = shop;
      await cashier.scan({ "SUGAR-1KG": 1 });
      await cashier.payCash(500);
      const prints = () =>
        till.home.query(
          "SELECT event_id FROM desktop_activity_events WHERE json_extract(payload, '$.kind') LIKE '%PRINT'",
        );
      await scanCodeRefused(shop, "NP-4410", ON_SCREEN, async () => [
        prints(),
        await till.text().then((text) => text.includes("Receipt / Print Preview")),
      ]);
    },
  ],
])("%s", async (_case, run) => run());
