// What the retail editor holds while a product, or a family of variants, is edited.
import { textOrEmpty } from "../../bridge/values";
import { refuseUnless } from "../errors";
import { normalizeItemPolicy, type PolicyDraft } from "../item-policy";
import {
  attribute,
  mediaOf,
  pickAttributes,
  productPath,
  shareMedia,
  stockOf,
  thresholdOf,
} from "../product";
import { requestManagementApi } from "../requests";
import type { Family, Media, Named, Product, UnitLevel, Visibility } from "../types";

export interface RetailDefinitions {
  units: { code: string; name?: string }[];
  attributes: (Named & { values: Named[] })[];
}

export interface VariantRow {
  key: string;
  /** The stored product, when the row is one. */
  saved?: Product;
  options: Record<string, string>;
  sku: string;
  barcode: string;
  costPrice: string;
  regularPrice: string;
  salePrice: string;
  quantity: number;
  threshold: number;
  active: boolean;
  packaging: UnitLevel[];
  savedPackaging: UnitLevel[];
  images: Media[];
  useMainImage: boolean;
  policy: PolicyDraft;
  rack: string;
  pack: string;
}

/** Product-wide fields that replace each variant's own only once they were changed here. */
export type SharedField = "categoryId" | "visibility" | "policy" | "rack" | "pack" | "fabric";

export interface RetailDraft {
  name: string;
  code: string;
  categoryId: string;
  brand: string;
  baseUnit: string;
  rack: string;
  pack: string;
  fabric: string;
  description: string;
  visibility: Visibility;
  policy: PolicyDraft;
  active: boolean;
  images: Media[];
  attributeIds: string[];
  rows: VariantRow[];
  removed: { id: string; updatedAt?: string }[];
}

/** What the editor was opened on: a family, a product outside any, or neither. */
export interface RetailSource {
  family?: Family;
  standalone?: Product;
}

export const familyPath = (id: string) => `/merchant/retail/families/${id}`;

export const loadDefinitions = () => requestManagementApi<RetailDefinitions>("/merchant/retail/definitions");

export async function loadRetailSource(product: Product | undefined): Promise<RetailSource> {
  if (!product) return {};
  if (!product.articleId) return { standalone: await requestManagementApi<Product>(productPath(product.id)) };
  const family = await requestManagementApi<Family>(familyPath(product.articleId));
  refuseUnless(family.products?.length, "This product group is empty.");
  return { family };
}

export const unitName = ({ units }: RetailDefinitions, code: string) =>
  units.find((unit) => unit.code === code)?.name ?? code;

export const baseLevel = (code: string): UnitLevel[] => [{ code, factor: 1 }];

export const levelsOf = (product: Product): UnitLevel[] =>
  product.retailPackagingConfig?.units.map(({ code, factor }) => ({ code, factor })) ?? [];

export function newVariantRow(baseUnit: string): VariantRow {
  return {
    key: crypto.randomUUID(),
    options: {},
    sku: "",
    barcode: "",
    costPrice: "",
    regularPrice: "",
    salePrice: "",
    quantity: 0,
    threshold: 5,
    active: true,
    packaging: baseLevel(baseUnit),
    savedPackaging: [],
    images: [],
    useMainImage: true,
    policy: normalizeItemPolicy(),
    rack: "",
    pack: "",
  };
}

function savedVariantRow(product: Product, baseUnit: string, picturesAreShared: boolean): VariantRow {
  const { retailMedia, variantOptions, itemPolicy } = product.attributes ?? {};
  const savedPackaging = levelsOf(product);
  const isOwn = ({ id }: Media) => (retailMedia ? retailMedia.variantIds?.includes(id) : !picturesAreShared);
  return {
    key: product.id,
    saved: product,
    options: variantOptions ?? {},
    sku: product.sku ?? "",
    barcode: product.barcode ?? "",
    costPrice: textOrEmpty(product.costPrice),
    regularPrice: textOrEmpty(product.regularPrice),
    salePrice: textOrEmpty(product.salePrice),
    quantity: stockOf(product),
    threshold: thresholdOf(product),
    active: product.status === "ACTIVE",
    packaging:
      savedPackaging.length > 0 ? savedPackaging : baseLevel(attribute(product, "baseStockUnit") || baseUnit),
    savedPackaging,
    images: mediaOf(product).filter(isOwn),
    useMainImage: retailMedia?.useDefault !== false,
    policy: normalizeItemPolicy(itemPolicy),
    rack: attribute(product, "rackLocation") || attribute(product, "location"),
    pack: attribute(product, "packSize"),
  };
}

export function openRetailDraft(
  { family, standalone }: RetailSource,
  initialName: string,
  apparel: boolean,
): RetailDraft {
  const products = family?.products ?? (standalone ? [standalone] : []);
  const first: Product | undefined = products[0];
  const storedUnit =
    family?.baseUnit || first?.retailPackagingConfig?.baseUnit || attribute(first, "baseStockUnit");
  const baseUnit = storedUnit || (apparel && !first ? "" : "PIECE");
  const shared = shareMedia(products);
  const rows = first
    ? products.map((product) => savedVariantRow(product, baseUnit, shared))
    : [newVariantRow(baseUnit)];
  const hasVariantPictures = products.some(({ attributes }) => attributes?.retailMedia?.version === 1);
  const commonPictures = shared ? mediaOf(first) : [];
  return {
    name: family?.name ?? first?.name ?? initialName,
    code: family?.code ?? "",
    categoryId: first?.category?.id ?? "",
    brand: first?.brand ?? "",
    baseUnit,
    rack: rows[0].rack,
    pack: rows[0].pack,
    fabric: attribute(first, "fabric"),
    description: first?.description ?? "",
    visibility: first?.visibilityChannel ?? "NONE",
    policy: rows[0].policy,
    active: rows[0].active,
    images: hasVariantPictures ? (family?.defaultMedia ?? []) : commonPictures,
    attributeIds: family?.variantAttributes?.map(({ id }) => id) ?? [],
    rows,
    removed: [],
  };
}

export const sourceDetailsOf = (product: Product | undefined) =>
  pickAttributes(product, ["manufacturer", "alias", "legacyClass"]);

export const picturesOf = (row: VariantRow, draft: RetailDraft) =>
  row.images.length > 0 || !row.useMainImage ? row.images : draft.images;

export const replaceRow = (draft: RetailDraft, row: VariantRow) => ({
  rows: draft.rows.map((each) => (each.key === row.key ? row : each)),
});
