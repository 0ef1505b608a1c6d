import { moneyTextToMinor, toMinor } from "./money";
import { storeTaxOf } from "./quote";
import type { CartLine, StoreTax } from "./types";

/**
 * The tax rate that a sale's pricing applied to one of its lines, as a receipt prints it: "17%" for the
 * store's rate, "0%" for a line that was not taxed, and empty where the line's pricing does not tell.
 * Only a sale priced by a quote is taxed, and its lines carry what the quote charged them. A line with
 * an item policy is taxed by a fixed amount per pack, which is no rate. The store's rate is the one
 * that charged exactly the line's tax; a rate changed since the sale tells nothing.
 */
export function lineTaxRate(line: CartLine, saleTax: number, storeTax: StoreTax): string {
  const pricing = line.itemPolicyPricing;
  if (!pricing) return saleTax === 0 ? "0%" : "";
  try {
    const tax = moneyTextToMinor(pricing.tax);
    if (tax === 0n) return "0%";
    if (pricing.policy) return "";
    const { gross, itemDiscount, invoiceDiscount } = pricing;
    const net = moneyTextToMinor(gross) - moneyTextToMinor(itemDiscount) - moneyTextToMinor(invoiceDiscount);
    const charged = storeTaxOf(net, storeTax) === tax;
    return charged ? `${Number(toMinor(storeTax.taxPercentage ?? 0)) / 100}%` : "";
  } catch {
    return "";
  }
}
