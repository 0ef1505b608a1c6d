import { firstText, objectOrEmpty } from "../../bridge/values";
import { countLocalProducts, searchProducts } from "../../commands/catalog";
import { type CartLine, type CounterProduct, parseItemPolicy, saleUnitPrice } from "../../pricing";
import { unavailableReason } from "../availability";

const GRID_SIZE = 100;

/** The first products by name, and how many there are in all. */
export async function loadGridProducts() {
  const [products, count] = await Promise.all([
    searchProducts("", GRID_SIZE),
    countLocalProducts().catch(() => 0),
  ]);
  return { products, count: Math.max(count || 0, products.length) };
}

export function productCategory({ details }: CounterProduct): { value: string; label: string } {
  const category = objectOrEmpty(details?.category);
  const label = firstText(category.name, details?.categoryName, details?.category);
  if (!label) return { value: "uncategorized", label: "Uncategorized" };
  const id = firstText(category.id, details?.categoryId);
  const plain = label.normalize("NFD").replace(/\p{M}/gu, "").toLocaleLowerCase();
  return { value: id ? `id:${id}` : `name:${plain}`, label };
}

export function categoriesOf(products: CounterProduct[]) {
  const byKey = new Map(products.map(productCategory).map((category) => [category.value, category]));
  return [...byKey.values()].sort((a, b) => a.label.localeCompare(b.label));
}

/** The price to show, and why the product can't be added when it can't. */
export function gridProductState(
  product: CounterProduct,
  lines: CartLine[],
): { price?: number; reason: string } {
  try {
    const amount = saleUnitPrice(product);
    const price = Number.isFinite(amount) && amount >= 0 ? amount : undefined;
    if (parseItemPolicy(product)?.itemAlert === "BLOCK") return { price, reason: "Blocked for sale" };
    return { price, reason: price === undefined ? "Price unavailable" : unavailableReason(product, lines) };
  } catch {
    return { reason: "Product configuration unavailable. Refresh and try again." };
  }
}
