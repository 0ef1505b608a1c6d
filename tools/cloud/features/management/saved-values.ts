// Categories, and the suggestions that the editors' free-text fields offer.
import { randomUUID } from "node:crypto";
import { requireText } from "../../checks";
import { refuse } from "../../router";
import { type CloudState, featureState } from "../../state";
import { saveCategory } from "../../writes";
import { matches, productsRoute, purchasingRoute } from "./common";

const lookupsOf = featureState<Record<string, string[]>>("lookups", () => ({
  size: ["S", "M", "L", "XL"],
  color: ["Navy", "Maroon", "Olive", "Charcoal"],
  fabric: ["Cotton", "Denim", "Lawn"],
  manufacturer: ["Chenab Medica", "Indus Laboratories", "Ravi Pharma"],
  strength: ["250mg", "500mg"],
}));

function replaceValue(state: CloudState, kind: string, old: string, ...replacement: string[]) {
  const kept = (lookupsOf(state)[kind] ?? []).filter((value) => value !== old);
  lookupsOf(state)[kind] = [...new Set([...kept, ...replacement])].sort();
  return { kind, value: replacement[0] ?? old };
}

export const savedValueRoutes = [
  purchasingRoute("GET", "/categories", ({ state }) => Object.values(state.categories)),

  productsRoute("POST", "/categories", ({ state, body }) =>
    saveCategory(state, {
      id: randomUUID(),
      name: requireText(body, "name"),
      sortOrder: body.sortOrder ?? 0,
    }),
  ),

  productsRoute("PATCH", "/categories/:id", ({ state, params, body }) => {
    const { id, name, status } = state.categories[params.id] ?? refuse(404, "Category not found");
    return saveCategory(state, { id, name: body.name ?? name, status: body.status ?? status });
  }),

  productsRoute("GET", "/product-lookups", ({ state, query }) =>
    (lookupsOf(state)[query.get("kind") ?? ""] ?? [])
      .filter((value) => matches(query.get("search"), value))
      .map((value) => ({ value })),
  ),

  productsRoute("POST", "/product-lookups", ({ state, body }) =>
    replaceValue(state, requireText(body, "kind"), "", requireText(body, "value")),
  ),

  productsRoute("PATCH", "/product-lookups", ({ state, body }) =>
    replaceValue(
      state,
      requireText(body, "kind"),
      requireText(body, "value"),
      requireText(body, "replacement"),
    ),
  ),

  productsRoute("DELETE", "/product-lookups", ({ state, body }) =>
    replaceValue(state, requireText(body, "kind"), requireText(body, "value")),
  ),
];
