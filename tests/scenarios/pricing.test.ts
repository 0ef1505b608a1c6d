import { expect, test } from "vitest";
import { type CompleteSaleInput, findPolicyQuoteRequired } from "../../renderer/src/pricing";
import { itemPolicy } from "../../tools/cloud/samples/items";
import type { Product } from "../../tools/cloud/state";
import { saveProduct } from "../../tools/cloud/writes";
import { type Cloud, openShift, startCloud, startShop, startSignedInCounter } from "../support";
import { Random } from "../support/random";
import type { Basket } from "../support/shift";

const PLENTY = 1_000_000;
const SKUS = {
  retail: ["SUGAR-1KG", "ECLAIR-1", "OIL-1L", "TEA-475G", "COLA-1500", "WATER-1500", "JUICE-200"],
  pharmacy: ["PARA-500", "AMOX-500", "OMEP-20", "METF-500", "COUGH-120", "BANDAGE-4"],
};

/** Stocks the products without limit, and gives every second one a policy with awkward figures. */
function prepareShop(cloud: Cloud, products: Product[], random: Random) {
  const amount = (most: number) => (random.between(1, most) / 100).toFixed(2);
  for (const [index, product] of products.entries()) {
    const batches = Object.values(cloud.state.batches).filter(({ productId }) => productId === product.id);
    for (const batch of batches) batch.availableQty = PLENTY;
    cloud.state.stock[product.id].quantity = PLENTY * Math.max(batches.length, 1);
    if (index % 2 === 0) continue;
    const discounts = { saleDiscountPercent: amount(2000), secondaryDiscountPercent: amount(900) };
    const policy = itemPolicy({
      ...discounts,
      taxable: true,
      taxSchedule: "PACK_TAX",
      packSalesTax: amount(999),
    });
    product.attributes = { ...product.attributes, itemPolicy: policy };
  }
}

function randomBasket(products: Product[], random: Random): Basket {
  const amountOf = ({ stockUnitConfig, retailPackagingConfig }: Product) => {
    const units: { code: string }[] | undefined = (stockUnitConfig ?? retailPackagingConfig)?.units;
    if (!units) return random.between(1, 9);
    return Object.fromEntries(
      [random.pick(units), random.pick(units)].map(({ code }) => [code, random.between(1, 7)]),
    );
  };
  const chosen = Array.from({ length: random.between(1, 5) }, () => random.pick(products));
  return Object.fromEntries(chosen.map((product) => [product.sku, amountOf(product)]));
}

/** A plain cart is added up in floating point, so it is allowed two paisa; every other cart none. */
function slightlyOff(input: CompleteSaleInput, random: Random): CompleteSaleInput {
  const key = random.pick(["subtotal", "discountTotal", "taxAmount", "grandTotal"] as const);
  const isExact = input.policyQuoteJson || input.items.some((line) => line.expectedUnitSubtotal);
  return { ...input, totals: { ...input.totals, [key]: input.totals[key] + (isExact ? 0.01 : 0.03) } };
}

test.for(["retail", "pharmacy"] as const)(
  "random %s carts priced by the page are sold, and wrong totals are not",
  async (shop) => {
    const random = new Random(2026);
    const cloud = await startCloud({ shop });
    const products = SKUS[shop].map((sku) => cloud.product(sku));
    prepareShop(cloud, products, random);
    const counter = await startSignedInCounter(cloud, { speed: 50 });
    const shift = await openShift(counter);

    for (let sale = 0; sale < 60; sale++) {
      const basket = randomBasket(products, random);
      const tax = { taxEnabled: sale % 2 === 0, taxPercentage: 17.5 };
      const payment = { discount: random.pick([0, random.between(1, 299) / 100]), tax };
      const wrong = slightlyOff(await shift.checkout(basket, payment), random);
      expect(
        await counter.refusal("pos_complete_sale", { input: wrong }),
        JSON.stringify(wrong),
      ).not.toContain("[SALE_PENDING]");
      await shift.sell(basket, payment);
    }
    expect(counter.value("SELECT count(*) FROM sales")).toBe(60);
  },
);

test("the cloud's quote agrees with the page's, shows a new price, and may be away", async () => {
  const { cloud, counter, shift } = await startShop();
  const input = await shift.checkout({ "TEA-475G": 3, "MILK-1L": 1 }, { discount: 10 });
  const quote = () => counter.call("pos_quote_item_policies", { input });
  expect((await quote()).expectedPolicyQuote).toBe(input.expectedPolicyQuote);

  saveProduct(cloud.state, { id: cloud.product("TEA-475G").id, regularPrice: "1000.00" });
  const repriced = findPolicyQuoteRequired({ ...(await quote()), code: "ITEM_POLICY_QUOTE_REQUIRED" });
  expect(repriced?.quote.grandTotal).toBe("2980.00");

  for (const plan of [{ status: 503 }, { drop: true }]) {
    cloud.fault("/merchant/pos/sales/quote", plan);
    expect(await quote()).toBeNull();
  }
  cloud.fault("/merchant/pos/sales/quote", { status: 404 });
  await expect(quote()).rejects.toThrow(/^ITEM_POLICY_SERVICE_UNAVAILABLE/);
});
