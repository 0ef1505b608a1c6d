// The day's goods: a few that never run out, and a row of scarce ones that the counters compete for.
import type { Cloud } from "../../tools/cloud/cloud";
import type { Basket } from "../support/shift";
import type { Dice } from "./dice";

export const PLAIN_GOODS = ["MILK-1L", "SUGAR-1KG", "ECLAIR-1", "OIL-1L", "RICE-5KG", "EGGS-12"];
const GOODS_WITH_POLICIES = ["TEA-475G", "COLA-1500"];
const PLENTY = 1_000_000;
const SCARCE_UNITS = 2;
const SALES_PER_SCARCE_ITEM = 25;

export const scarceItemsFor = (sales: number) => Math.ceil(sales / SALES_PER_SCARCE_ITEM);

export const isScarce = ({ sku }: { sku?: string | null }) => sku?.startsWith("GEN-") === true;

/** The day sells on past its plan while a fault waits; the last scarce item then stays the one wanted. */
let scarceItems = 0;

/** Sets the opening stock before any counter has seen it, and gives it by product id. */
export function stockShelves(cloud: Cloud) {
  const { products, stock } = cloud.state;
  scarceItems = Object.values(products).filter(isScarce).length;
  for (const product of Object.values(products)) {
    stock[product.id].quantity = isScarce(product) ? SCARCE_UNITS : PLENTY;
  }
  return new Map(Object.values(stock).map(({ productId, quantity }) => [productId, quantity]));
}

/** All counters' customers want the same scarce item at the same time of day. */
export function fillBasket(dice: Dice, salesSoFar: number): Basket {
  const goods = dice.shuffled([...PLAIN_GOODS, ...GOODS_WITH_POLICIES]).slice(0, dice.between(1, 4));
  const basket = Object.fromEntries(goods.map((sku) => [sku, dice.between(1, 5)]));
  const scarce = Math.min(scarceItemsFor(salesSoFar + 1), scarceItems);
  return dice.oneIn(7) ? { ...basket, [`GEN-${scarce}`]: 1 } : basket;
}
