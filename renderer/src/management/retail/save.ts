import { sameJson } from "../../bridge/values";
import { refuseUnless } from "../errors";
import { validateItemPolicy } from "../item-policy";
import { relinkPictures } from "../media";
import { attribute, productPath, profileOf } from "../product";
import { requestManagementApi } from "../requests";
import type { Family, Product } from "../types";
import {
  baseLevel,
  familyPath,
  picturesOf,
  type RetailDraft,
  type RetailSource,
  type SharedField,
  sourceDetailsOf,
  type VariantRow,
} from "./draft";
import { saveRetailProduct } from "./save-product";
import { combinationOf } from "./variants";

export interface RetailEdit extends RetailSource {
  draft: RetailDraft;
  changed: ReadonlySet<SharedField>;
  apparel: boolean;
  /** Made when the editor opens, so that a repeated save cannot create two families. */
  newFamilyId: string;
  openedId?: string;
}

const isPrice = (text: string) => text !== "" && Number(text) >= 0 && Number.isFinite(Number(text));
const optionalPrice = (text: string) => (text === "" ? null : Number(text));

export function checkRetailDraft({ rows, attributeIds, name, categoryId, baseUnit }: RetailDraft) {
  refuseUnless(
    rows.every(({ regularPrice, costPrice }) => isPrice(regularPrice) && isPrice(costPrice || "0")),
    "Enter a valid price for every variant.",
  );
  refuseUnless(
    rows.every(({ options }) => attributeIds.every((id) => options[id])),
    "Choose every attribute value for each variant before saving.",
  );
  refuseUnless(
    new Set(rows.map((row) => combinationOf(row, attributeIds))).size === rows.length,
    "Each variant needs a different attribute combination.",
  );
  refuseUnless(
    rows.length > 0 && name.trim() && categoryId && baseUnit,
    "Enter a product name, category, unit and at least one variant.",
  );
}

function rowFields(row: VariantRow) {
  return {
    sku: row.sku.trim(),
    barcode: row.barcode.trim(),
    regularPrice: Number(row.regularPrice),
    costPrice: optionalPrice(row.costPrice),
    salePrice: optionalPrice(row.salePrice),
    lowStockThreshold: row.threshold,
  };
}

function variantBody(row: VariantRow, { draft, changed, apparel }: RetailEdit) {
  const { saved } = row;
  // A variant keeps its own value unless the product's was changed here, or the variant is new.
  const ownOr = <T>(field: SharedField, own: T | null | undefined, shared: T) =>
    changed.has(field) || !saved ? shared : (own ?? shared);
  const { printable, taxable, allowDue, taxSchedule } = ownOr("policy", row.policy, draft.policy);
  const rack = ownOr("rack", row.rack, draft.rack);
  return {
    id: saved?.id,
    updatedAt: saved?.updatedAt,
    options: row.options,
    ...rowFields(row),
    active: row.active,
    initialStock: 0,
    packaging: row.packaging,
    mediaIds: row.images.map(({ id }) => id),
    useDefaultImage: row.useMainImage,
    categoryId: ownOr("categoryId", saved?.category?.id, draft.categoryId),
    visibilityChannel: ownOr("visibility", saved?.visibilityChannel, draft.visibility),
    itemPolicy: validateItemPolicy({ ...row.policy, printable, taxable, allowDue, taxSchedule }),
    itemDetails: {
      ...sourceDetailsOf(saved),
      ...(apparel && { fabric: ownOr("fabric", attribute(saved, "fabric"), draft.fabric) }),
      rackLocation: rack,
      location: rack,
      packSize: ownOr("pack", row.pack, draft.pack),
    },
  };
}

export function familyBody(edit: RetailEdit) {
  const { draft, family, standalone } = edit;
  const { productProfile, profileDetails } = profileOf(family?.products[0] ?? standalone);
  return {
    id: family?.id ?? edit.newFamilyId,
    updatedAt: family?.updatedAt,
    adoptProductId: standalone?.id,
    adoptProductUpdatedAt: standalone?.updatedAt,
    initializeVariants: Boolean(family && !family.variantAttributes?.length && draft.attributeIds.length > 0),
    name: draft.name.trim(),
    code: draft.code.trim(),
    brand: draft.brand.trim(),
    description: draft.description.trim(),
    categoryId: draft.categoryId,
    baseUnit: draft.baseUnit,
    productProfile,
    profileDetails: family && profileDetails,
    variantAttributes: draft.attributeIds,
    visibilityChannel: draft.visibility,
    variantImages: true,
    removedVariants: draft.removed,
    mediaIds: draft.images.map(({ id }) => id),
    variants: draft.rows.map((row) => variantBody(row, edit)),
  };
}

async function saveStandalone(product: Product, { draft, apparel }: RetailEdit): Promise<Product> {
  const [row] = draft.rows;
  const status = row.active ? "ACTIVE" : "HIDDEN";
  const saved = await saveRetailProduct(product, {
    name: draft.name.trim(),
    categoryId: draft.categoryId,
    brand: draft.brand.trim(),
    description: draft.description.trim(),
    ...rowFields(row),
    status,
    visibilityChannel: draft.visibility,
    availableToCustomers: draft.visibility !== "NONE",
    attributes: {
      ...product.attributes,
      ...(apparel && { fabric: draft.fabric }),
      baseStockUnit: draft.baseUnit,
      rackLocation: draft.rack,
      location: draft.rack,
      packSize: draft.pack,
      itemPolicy: validateItemPolicy(draft.policy),
    },
  });
  const relinked = await relinkPictures(
    product.id,
    saved.media ?? product.media ?? [],
    picturesOf(row, draft),
  );
  if (saved.status === status) return { ...saved, ...relinked };
  return requestManagementApi(`${productPath(product.id)}/status`, { method: "PATCH", body: { status } });
}

function staysStandalone({ attributeIds, rows, baseUnit }: RetailDraft): boolean {
  const [{ packaging, savedPackaging }] = rows;
  return (
    attributeIds.length === 0 &&
    rows.length === 1 &&
    sameJson(packaging, savedPackaging.length > 0 ? savedPackaging : baseLevel(baseUnit))
  );
}

export async function saveRetailEdit(edit: RetailEdit): Promise<Product> {
  const { draft, family, standalone } = edit;
  checkRetailDraft(draft);
  if (standalone && staysStandalone(draft)) return saveStandalone(standalone, edit);
  const path = family ? familyPath(family.id) : "/merchant/retail/families";
  const { products } = await requestManagementApi<Family>(path, {
    method: family ? "PATCH" : "POST",
    body: familyBody(edit),
  });
  return products.find(({ id }) => id === edit.openedId) ?? products[0];
}
