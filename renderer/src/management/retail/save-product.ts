// Saves one product. A member of a family can only be saved by sending the whole family back.
import { textOrEmpty } from "../../bridge/values";
import { refuseUnless } from "../errors";
import { mediaIdsOf, productPath, profileOf, shareMedia, thresholdOf } from "../product";
import { requestManagementApi } from "../requests";
import type { Family, Product, ProductAttributes } from "../types";
import { baseLevel, familyPath, levelsOf, sourceDetailsOf } from "./draft";

type ProductBody = Omit<Product, "id"> & {
  categoryId: string;
  lowStockThreshold: number;
  availableToCustomers: boolean;
  attributes: ProductAttributes;
};

/** A member as a family's save takes it, with nothing changed. */
export function unchangedVariant(member: Product) {
  const { id, updatedAt, sku, barcode, regularPrice, costPrice, salePrice } = member;
  return {
    ...{ id, updatedAt, sku, barcode, regularPrice, costPrice, salePrice },
    initialStock: 0,
    active: member.status === "ACTIVE",
    categoryId: member.category?.id,
    visibilityChannel: member.visibilityChannel ?? "NONE",
  };
}

export function unchangedRetailVariant(member: Product) {
  return {
    ...unchangedVariant(member),
    options: member.attributes?.variantOptions ?? {},
    packaging: levelsOf(member),
    lowStockThreshold: thresholdOf(member),
  };
}

function editedVariant(member: Product, body: ProductBody, newBaseUnit: string | undefined) {
  const {
    sku,
    barcode,
    regularPrice,
    costPrice,
    salePrice,
    lowStockThreshold,
    categoryId,
    visibilityChannel,
  } = body;
  const { itemPolicy, location, rackLocation, packSize } = body.attributes;
  return {
    ...unchangedRetailVariant(member),
    ...{
      sku,
      barcode,
      regularPrice,
      costPrice,
      salePrice,
      lowStockThreshold,
      categoryId,
      visibilityChannel,
      itemPolicy,
    },
    ...(newBaseUnit && { packaging: baseLevel(newBaseUnit) }),
    active: body.status === "ACTIVE",
    itemDetails: { ...sourceDetailsOf(member), location, rackLocation, packSize },
  };
}

function familyWith(family: Family, product: Product, body: ProductBody) {
  const members = family.products;
  const current = members.find(({ id }) => id === product.id);
  refuseUnless(current, "Product no longer belongs to this group. Reopen it and try again.");
  refuseUnless(
    !product.updatedAt || current.updatedAt === product.updatedAt,
    "Product changed elsewhere. Reopen it to load the latest details.",
  );
  refuseUnless(
    shareMedia(members),
    "This product group has different images for each item. Use the product group editor to keep those images.",
  );

  const [first] = members;
  const isShared = members.length > 1;
  const baseUnit = textOrEmpty(body.attributes.baseStockUnit) || (family.baseUnit ?? "");
  const newBaseUnit = baseUnit === family.baseUnit ? undefined : baseUnit;
  refuseUnless(
    !newBaseUnit || (!isShared && levelsOf(current).length <= 1),
    "Change this unit in the packing editor so all packing levels stay correct.",
  );
  const keepsShared = (["name", "brand", "description"] as const).every(
    (key) => textOrEmpty(body[key]) === textOrEmpty(current[key]),
  );
  refuseUnless(
    !isShared || keepsShared,
    "Name, brand and description are shared with other variants. Change them in the product group editor.",
  );
  const { brand, description } = isShared ? first : body;
  return {
    updatedAt: family.updatedAt,
    name: isShared ? family.name : body.name,
    code: family.code,
    ...{ brand, description, baseUnit },
    categoryId: first.category?.id,
    visibilityChannel: first.visibilityChannel ?? "NONE",
    mediaIds: mediaIdsOf(first),
    ...profileOf(first),
    variantAttributes: family.variantAttributes?.map(({ id }) => id) ?? [],
    variants: members.map((member) =>
      member === current ? editedVariant(member, body, newBaseUnit) : unchangedRetailVariant(member),
    ),
  };
}

export async function saveRetailProduct(product: Product, body: ProductBody): Promise<Product> {
  if (!product.articleId || !product.retailPackagingConfig)
    return requestManagementApi(productPath(product.id), { method: "PATCH", body });
  const path = familyPath(product.articleId);
  const family = await requestManagementApi<Family>(path);
  const { products } = await requestManagementApi<Family>(path, {
    method: "PATCH",
    body: familyWith(family, product, body),
  });
  const saved = products?.find(({ id }) => id === product.id);
  refuseUnless(saved, "Could not verify the saved product. Refresh the catalog.");
  return saved;
}
