import type { StockMap } from "../commands/catalog";
import { type CartLine, type CounterProduct, remainingStock } from "../pricing";

const REASONS: Record<string, string | undefined> = {
  BATCH_SYNC_PENDING: "Batch sync pending",
  BATCH_DETAILS_REQUIRED: "Batch/expiry details required",
  EXPIRED_STOCK: "Only expired stock remains",
  NO_VERIFIED_BATCH_STOCK: "No verified unexpired batch stock",
};

/** The product with the stock that the shop's counters share, when they share one. */
export function applyStockMap(product: CounterProduct, stockMap: StockMap | null): CounterProduct {
  if (!stockMap) return product;
  const stock = stockMap.get(product.id) ?? 0;
  const availabilityReason = stock > 0 ? "AVAILABLE" : "OUT_OF_STOCK";
  const pharmacy = product.pharmacy && { ...product.pharmacy, sellableQuantity: stock, availabilityReason };
  return { ...product, stock, pharmacy };
}

/** Why no more of the product can be added; empty when some can. */
export function unavailableReason(product: CounterProduct, lines: CartLine[]): string {
  if (remainingStock(product, lines) > 0) return "";
  if (product.stock > 0) return "All available units are already in this sale.";
  return REASONS[product.pharmacy?.availabilityReason ?? ""] ?? "Out of stock";
}
