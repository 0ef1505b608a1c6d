import { randomUUID } from "node:crypto";
import { requireProduct, requireText } from "../../checks";
import { refuse } from "../../router";
import type { CloudState, Document } from "../../state";
import { saveProduct, setStock } from "../../writes";
import { pageOf, passes, productsRoute, purchasingRoute, requireMoney } from "./common";
import { findProducts, productFields, productView, unitSetup } from "./product-fields";

/** Writes checked members, and the low-stock threshold that is kept with the stock. */
export function storeProduct(state: CloudState, fields: Document & { id: string }, threshold?: number) {
  const product = saveProduct(state, fields);
  if (threshold !== undefined) setStock(state, product.id, state.stock[product.id].quantity, threshold);
  return productView(state, product);
}

function sellableProducts(state: CloudState, search: string | null) {
  const found = findProducts(state, search).filter(({ archivedAt }) => !archivedAt);
  return found.slice(0, 200).map((product) => productView(state, product));
}

export const productRoutes = [
  purchasingRoute("GET", "/purchases/products", ({ state, query }) => ({
    data: sellableProducts(state, query.get("search")),
  })),

  purchasingRoute("GET", "/pos/products/search", ({ state, query }) =>
    sellableProducts(state, query.get("q")),
  ),

  productsRoute("GET", "/products", ({ state, query }) => {
    const found = findProducts(state, query.get("search")).filter(
      (product) =>
        !product.archivedAt &&
        passes(query.get("categoryId"), product.categoryId) &&
        passes(query.get("status"), product.status),
    );
    return {
      data: pageOf(found, query).map((product) => productView(state, product)),
      meta: { total: found.length },
    };
  }),

  productsRoute("POST", "/products", ({ state, body }) => {
    requireText(body, "name");
    requireMoney(body.regularPrice, "regularPrice");
    return storeProduct(
      state,
      productFields(state, randomUUID(), { sku: "", ...body }),
      body.lowStockThreshold,
    );
  }),

  productsRoute("GET", "/products/:id", ({ state, params }) =>
    productView(state, requireProduct(state, params.id)),
  ),

  productsRoute("PATCH", "/products/:id", ({ state, params, body }) => {
    const { id, retailPackagingConfig } = requireProduct(state, params.id);
    const fields = productFields(state, id, body);
    // Saving a retail product confirms the unit that its stock is counted in.
    const code = body.attributes?.baseStockUnit;
    if (code && !retailPackagingConfig)
      fields.retailPackagingConfig = unitSetup({ units: [{ code, factor: 1 }] });
    return storeProduct(state, fields, body.lowStockThreshold);
  }),

  productsRoute("PATCH", "/products/:id/status", ({ state, params, body: { status } }) => {
    if (!["ACTIVE", "INACTIVE", "DRAFT", "HIDDEN"].includes(status)) refuse(400, "status is not known");
    return storeProduct(state, { id: requireProduct(state, params.id).id, status });
  }),
];
