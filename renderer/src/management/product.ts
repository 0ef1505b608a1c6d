// What the screens read from a product, wherever the cloud keeps it.
import { textOrEmpty } from "../bridge/values";
import type { Product, UnitSetup } from "./types";

export const MAX_QUANTITY = 2_147_483_647;
export const MAX_IMAGES = 8;
export const PIECE_UNITS = ["TABLET", "CAPSULE", "SACHET"];

export const productPath = (id: string) => `/merchant/products/${id}`;

export const attribute = (product: Product | undefined, key: string) =>
  textOrEmpty(product?.attributes?.[key]);

/** Those of the attributes that the product has. */
export function pickAttributes(product: Pick<Product, "attributes"> | undefined, keys: string[]) {
  return Object.fromEntries(
    keys.map((key) => [key, product?.attributes?.[key]]).filter(([, value]) => value != null),
  );
}

export const stockOf = (product: Product) => product.inventory?.[0]?.quantity ?? 0;

export const thresholdOf = (product: Product) => product.inventory?.[0]?.lowStockThreshold ?? 5;

export const mediaOf = (product: Product | undefined) => product?.media?.map(({ media }) => media) ?? [];

export const mediaIdsOf = (product: Product | undefined) => mediaOf(product).map(({ id }) => id);

export function shareMedia(products: Product[]) {
  return products.every((product) => mediaIdsOf(product).join() === mediaIdsOf(products[0]).join());
}

export function unitSetupOf(product: Product | undefined): UnitSetup | undefined {
  return product?.retailPackagingConfig ?? product?.stockUnitConfig ?? undefined;
}

export const findUnit = (setup: UnitSetup | undefined, code: string | undefined) =>
  setup?.units.find((unit) => unit.code === code);

export const largestUnit = (setup: UnitSetup) => setup.units.toSorted((a, b) => b.factor - a.factor)[0];

/** The unit in which the product is bought and priced; none without a setup. */
export function packageUnitCode(product: Product | undefined): string | undefined {
  const setup = unitSetupOf(product);
  if (!setup) return undefined;
  return (
    setup.pricing?.priceUnit ?? (product?.retailPackagingConfig ? largestUnit(setup)?.code : setup.baseUnit)
  );
}

export const isWholeQuantity = (value: number, minimum = 0) =>
  Number.isInteger(value) && value >= minimum && value <= MAX_QUANTITY;

/** What a family keeps for all its members, and must be sent back unchanged. */
export function profileOf(first: Product | undefined) {
  return {
    productProfile: attribute(first, "productProfile") || "PACKAGED",
    profileDetails: {
      ...pickAttributes(first, ["model", "itemSize", "itemSizeUnit"]),
      expiryTracking: first?.attributes?.expiryTracking === true,
    },
  };
}
