import { matchesSearch } from "../../bridge/values";
import { refuseUnless } from "../errors";
import { cloud, withQuery } from "../requests";
import type { Product } from "../types";

export const PAGE_SIZE = 20;

export interface ProductQuery {
  page: number;
  search: string;
  categoryId: string;
  status: string;
}

export interface ProductPage {
  products: Product[];
  total: number;
}

export async function loadProductPage({
  page,
  search,
  categoryId,
  status,
}: ProductQuery): Promise<ProductPage> {
  const path = withQuery("/merchant/products", {
    withMeta: "true",
    page,
    pageSize: PAGE_SIZE,
    search,
    categoryId,
    status,
  });
  const reply = await cloud.get<{ data?: Product[]; meta?: { total?: number } } | null>(path);
  const total = reply?.meta?.total;
  refuseUnless(
    Array.isArray(reply?.data) && typeof total === "number",
    "Invalid product response. Refresh and try again.",
  );
  return { products: reply.data, total };
}

/** The page as it stands after a save, without loading it again. */
export function withSavedProduct(
  { products, total }: ProductPage,
  query: ProductQuery,
  saved: Product,
  isNew: boolean,
): ProductPage {
  const index = products.findIndex(({ id }) => id === saved.id);
  const product = { ...products[index], ...saved };
  const inFilter =
    (!query.categoryId || product.category?.id === query.categoryId) &&
    (!query.status || product.status === query.status);
  const isListed = inFilter && matchesSearch(query.search, [product.name, product.sku, product.barcode]);
  if (isNew)
    return {
      products: isListed && query.page === 1 ? [product, ...products].slice(0, PAGE_SIZE) : products,
      total: total + 1,
    };
  if (index < 0) return { products, total };
  return {
    products: isListed ? products.with(index, product) : products.toSpliced(index, 1),
    total: inFilter ? total : Math.max(total - 1, 0),
  };
}
