// A family is the products that share an `articleId`; what they have in common is kept in their `article`.
import { randomUUID } from "node:crypto";
import { requireList, requireProduct, requireText } from "../../checks";
import { type Request, refuse } from "../../router";
import type { CloudState, Document } from "../../state";
import { now } from "../../values";
import { productsRoute, requireCurrent } from "./common";
import { definitionsOf } from "./definitions";
import { pictureFields, requireMedia } from "./library";
import { productFields, productView, unitSetup } from "./product-fields";
import { storeProduct } from "./products";

const MEDICINE_DETAILS = [
  "strength",
  "dosageForm",
  "packSize",
  "genericName",
  "manufacturer",
  "rackLocation",
  "prescriptionRequired",
  "controlledDrug",
];

function familyView(state: CloudState, id: string) {
  const members = Object.values(state.products).filter(
    (product) => product.articleId === id && !product.archivedAt,
  );
  const { article, attributes } = members[0] ?? refuse(404, "Product group not found");
  const attributeIds: string[] = article.variantAttributes ?? Object.keys(attributes?.variantOptions ?? {});
  return {
    ...article,
    updatedAt: members
      .map(({ updatedAt }) => updatedAt)
      .sort()
      .at(-1),
    variantAttributes: attributeIds.map((attributeId) => ({ id: attributeId })),
    defaultMedia: (article.mediaIds ?? []).map((mediaId: string) => requireMedia(state, mediaId)),
    products: members.map((product) => productView(state, product)),
  };
}

/** The variant's values by the names of their attributes: `{ Size: "M" }`. */
function optionNames(state: CloudState, attributeIds: string[], options: Document = {}) {
  const entries = attributeIds.map((attributeId) => {
    const attribute = definitionsOf(state).attributes.find(({ id }) => id === attributeId);
    const value = attribute?.values.find(({ id }) => id === options[attributeId]);
    return attribute && value
      ? [attribute.name, value.name]
      : refuse(400, "Each variant needs a value for every attribute");
  });
  return Object.fromEntries(entries) as Record<string, string>;
}

function retailFields(state: CloudState, id: string, family: Document, variant: Document): Document {
  const values = optionNames(state, family.variantAttributes ?? [], variant.options);
  const label = Object.values(values).join(" / ");
  const own: string[] = variant.mediaIds ?? [];
  const shown = own.length > 0 || variant.useDefaultImage === false ? own : (family.mediaIds ?? []);
  const packaging = unitSetup({ units: variant.packaging });
  if (packaging.baseUnit !== family.baseUnit) refuse(400, "Packaging must start from the base unit");
  return {
    ...((shown.length > 0 || state.products[id]?.media) && pictureFields(state, id, shown)),
    name: label ? `${family.name} - ${label}` : family.name,
    retailPackagingConfig: packaging,
    attributes: {
      ...family.profileDetails,
      productProfile: family.productProfile,
      baseStockUnit: family.baseUnit,
      variantOptions: variant.options,
      variantValues: values,
      size: undefined,
      color: undefined,
      ...(family.variantImages && {
        retailMedia: { version: 1, variantIds: own, useDefault: variant.useDefaultImage },
      }),
    },
  };
}

function medicineFields(_state: CloudState, _id: string, family: Document, variant: Document): Document {
  return {
    name: family.name,
    attributes: Object.fromEntries(MEDICINE_DETAILS.map((key) => [key, variant[key]])),
  };
}

function variantFields(state: CloudState, article: Document, family: Document, variant: Document) {
  const id = variant.id ?? randomUUID();
  const stored = variant.id ? requireProduct(state, id) : undefined;
  if (stored) requireCurrent(stored, variant.updatedAt, "This product");
  const { itemDetails, itemPolicy = stored?.attributes?.itemPolicy } = variant;
  const specific = (article.kind === "PHARMACY" ? medicineFields : retailFields)(state, id, family, variant);
  return {
    ...productFields(state, id, { ...variant, brand: family.brand, description: family.description }),
    ...specific,
    attributes: { ...stored?.attributes, ...specific.attributes, ...itemDetails, itemPolicy },
    status: variant.active ? "ACTIVE" : "HIDDEN",
    articleId: article.id,
    article,
  };
}

function saveFamily({ state, body }: Request, id: string, kind: string) {
  const { code, baseUnit, variantAttributes, mediaIds } = body;
  const article = { id, kind, name: requireText(body, "name"), code, baseUnit, variantAttributes, mediaIds };
  const variants = requireList(body, "variants");
  const checked = variants.map((variant) => variantFields(state, article, body, variant));
  const removed: Document[] = body.removedVariants ?? [];
  for (const variant of removed) {
    requireCurrent(requireProduct(state, variant.id), variant.updatedAt, "This product");
    if (state.stock[variant.id].quantity > 0) refuse(409, "A variant with stock cannot be removed.");
  }
  for (const [index, fields] of checked.entries())
    storeProduct(state, fields, variants[index].lowStockThreshold);
  for (const variant of removed) storeProduct(state, { id: variant.id, archivedAt: now() });
  return familyView(state, id);
}

export const familyRoutes = [
  productsRoute("POST", "/retail/families", (request) =>
    saveFamily(request, requireText(request.body, "id"), "RETAIL"),
  ),

  productsRoute("GET", "/:kind/families/:id", ({ state, params }) => familyView(state, params.id)),

  productsRoute("PATCH", "/:kind/families/:id", (request) => {
    const { state, params, body } = request;
    requireCurrent(familyView(state, params.id), body.updatedAt, "This product group");
    return saveFamily(request, params.id, params.kind.toUpperCase());
  }),
];
