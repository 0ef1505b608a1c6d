import { type CounterProduct, configBaseLabel, formatMoney, stockUnitConfigOf } from "../../pricing";

/** One product with an unusable policy must not take a whole list down. */
export function priceOrNothing(price: () => number): number | undefined {
  try {
    return price();
  } catch {
    return undefined;
  }
}

export function priceText(price: () => number): string {
  const amount = priceOrNothing(price);
  return amount === undefined ? "—" : formatMoney(amount);
}

/** "tablet"; empty for a product without stock units. */
export function unitLabelOf(product: CounterProduct): string {
  return configBaseLabel(stockUnitConfigOf(product)).toLowerCase();
}
