// How a product is shown to the back office, and how what it sends becomes a product's members.
import { requireText } from "../../checks";
import { refuse } from "../../router";
import { unitConfig } from "../../samples/items";
import type { CloudState, Document, Product } from "../../state";
import { matches, optionalMoney, requireMoney } from "./common";

export function productView(state: CloudState, product: Product): Document {
  const category = state.categories[product.categoryId ?? ""];
  return {
    visibilityChannel: "NONE",
    attributes: {},
    media: [],
    ...product,
    imageUrl: product.thumbnail ?? null,
    category: category ? { id: category.id, name: category.name } : null,
    inventory: [state.stock[product.id]],
  };
}

export function findProducts(state: CloudState, search: string | null) {
  return Object.values(state.products)
    .filter(({ name, sku, barcode }) => matches(search, name, sku, barcode))
    .sort((a, b) => a.name.localeCompare(b.name));
}

/** A unit setup whose version follows from its content. */
export function unitSetup({ units, pricing, entryPolicy }: Document) {
  const valid = (unit: Document) =>
    /^[A-Z][A-Z0-9_]*$/.test(unit.code) && Number.isInteger(unit.factor) && unit.factor >= 1;
  if (!units?.every(valid) || units.filter((unit: Document) => unit.factor === 1).length !== 1) {
    refuse(400, "Units need codes, whole factors and exactly one base unit");
  }
  const factors = Object.fromEntries(units.map(({ code, factor }: Document) => [code, factor]));
  const exact = pricing && {
    mode: pricing.mode,
    priceUnit: pricing.priceUnit,
    packPrice: requireMoney(pricing.packPrice, "packPrice"),
    loosePrice: requireMoney(pricing.loosePrice, "loosePrice"),
  };
  return { ...unitConfig(factors, exact), ...(entryPolicy && { entryPolicy }) };
}

function requireUnusedCode(state: CloudState, id: string, key: "sku" | "barcode", code: string) {
  const holder = Object.values(state.products).find(
    (other) => other.id !== id && other[key] === code && !other.archivedAt,
  );
  return holder
    ? refuse(409, `${holder.name} already has the ${key === "sku" ? "SKU" : key} ${code}.`)
    : code;
}

/** The checked members of a product that the body names. */
export function productFields(
  state: CloudState,
  id: string,
  body: Document,
): Partial<Product> & { id: string } {
  const readers: Record<string, (value: never) => unknown> = {
    name: () => requireText(body, "name"),
    sku: (code: string) =>
      code ? requireUnusedCode(state, id, "sku", code) : `SKU-${id.slice(0, 8).toUpperCase()}`,
    barcode: (code: string) => (code ? requireUnusedCode(state, id, "barcode", code) : null),
    categoryId: (category: string) =>
      category ? (state.categories[category]?.id ?? refuse(400, "Category not found")) : null,
    regularPrice: (price) => requireMoney(price, "regularPrice"),
    costPrice: (price) => optionalMoney(price, "costPrice"),
    salePrice: (price) => optionalMoney(price, "salePrice"),
  };
  const fields: Document = {};
  for (const key of [...Object.keys(readers), "brand", "description", "visibilityChannel", "attributes"]) {
    if (key in body) fields[key] = readers[key] ? readers[key](body[key] as never) : body[key];
  }
  if (body.stockUnitDefinition) fields.stockUnitConfig = unitSetup(body.stockUnitDefinition);
  return { ...fields, id };
}
