import { refuseUnless } from "../errors";
import { validateItemPolicy } from "../item-policy";
import { attribute, mediaIdsOf, pickAttributes, productPath, profileOf, shareMedia } from "../product";
import { cloud } from "../requests";
import { unchangedRetailVariant, unchangedVariant } from "../retail/save-product";
import type { Family, Product, ProductAttributes, UnitSetup } from "../types";
import { isLoose, type MedicineDraft, priceNewMedicine } from "./draft";
import { isLooseCapable } from "./unit-setup";

export type MedicineBody = ReturnType<typeof existingMedicineBody>;
type Prices = Pick<Product, "regularPrice" | "costPrice"> & { setup?: UnitSetup | null };

const MEDICINE_DETAILS = [
  "genericName",
  "manufacturer",
  "rackLocation",
  "prescriptionRequired",
  "controlledDrug",
];

function commonAttributes(draft: MedicineDraft) {
  return {
    itemPolicy: validateItemPolicy(draft.policy),
    preferredSupplierId: draft.policy.suppliers[0]?.supplierId ?? "",
    manufacturer: draft.manufacturer.trim(),
    alias: draft.alias.trim(),
    legacyClass: draft.shelf.trim(),
    location: draft.location.trim(),
  };
}

function medicineAttributes({
  genericName,
  strength,
  form,
  prescriptionRequired,
  controlledDrug,
}: MedicineDraft) {
  return {
    genericName: genericName.trim(),
    strength: strength.trim(),
    dosageForm: form,
    prescriptionRequired,
    controlledDrug,
  };
}

export function newMedicineBody(draft: MedicineDraft) {
  const { regularPrice, costPrice, setup } = priceNewMedicine(draft);
  const unitWord = isLooseCapable(draft.form) && !isLoose(draft) ? "pieces" : draft.form.toLowerCase();
  return {
    name: draft.name.trim(),
    categoryId: draft.categoryId || null,
    ...{ regularPrice, costPrice },
    initialStock: 0,
    lowStockThreshold: 5,
    visibilityChannel: draft.visibility,
    confirmExistingQuantityAsBaseUnits: true,
    stockUnitDefinition: setup,
    attributes: {
      ...commonAttributes(draft),
      ...medicineAttributes(draft),
      pharmacyProductKind: "MEDICINE",
      piecesPerPack: draft.pieces,
      packSize: `${draft.pieces} ${unitWord} per pack`,
    },
  };
}

export function existingMedicineBody(
  product: Product,
  draft: MedicineDraft,
  { regularPrice, costPrice, setup }: Prices,
) {
  const medicine = !product.retailPackagingConfig && {
    ...medicineAttributes(draft),
    rackLocation: draft.location.trim(),
  };
  return {
    name: draft.name.trim(),
    categoryId: draft.categoryId || null,
    brand: draft.brand.trim(),
    ...{ regularPrice, costPrice },
    visibilityChannel: draft.visibility,
    stockUnitDefinition: setup ?? undefined,
    attributes: { ...product.attributes, ...commonAttributes(draft), ...medicine } as ProductAttributes,
  };
}

export async function createMedicine(body: ReturnType<typeof newMedicineBody>): Promise<Product> {
  const created = await cloud.post<Product | null>("/merchant/products", body);
  refuseUnless(created?.id, "Product creation could not be confirmed.");
  return created;
}

function familyPathOf(product: Product, unknownKind: string): string {
  const isMedicine = [product.article?.kind, attribute(product, "variantFamilyKind")].includes("PHARMACY");
  refuseUnless(product.retailPackagingConfig || isMedicine, unknownKind);
  return `/merchant/${product.retailPackagingConfig ? "retail" : "pharmacy"}/families/${product.articleId}`;
}

export async function loadProductFamily(product: Product | undefined): Promise<Family | undefined> {
  return product?.articleId
    ? cloud.get(familyPathOf(product, "Use the matching variant editor for this product."))
    : undefined;
}

export async function requireUnchanged(product: Product, changed: string) {
  refuseUnless((await cloud.get<Product>(productPath(product.id))).updatedAt === product.updatedAt, changed);
}

function unchangedMedicineVariant(member: Product) {
  return {
    ...unchangedVariant(member),
    ...pickAttributes(member, ["strength", "dosageForm", "packSize", ...MEDICINE_DETAILS]),
    unitConfirmed: true,
    stockUnitDefinition: member.stockUnitConfig,
    mediaIds: mediaIdsOf(member),
  };
}

function editsOf(body: MedicineBody, retail: boolean) {
  const { categoryId, visibilityChannel, regularPrice, costPrice, stockUnitDefinition } = body;
  return {
    ...{ categoryId, visibilityChannel, regularPrice, costPrice },
    ...pickAttributes(body, ["preferredSupplierId", "itemPolicy", ...(retail ? [] : MEDICINE_DETAILS)]),
    ...(!retail && stockUnitDefinition && { stockUnitDefinition }),
    itemDetails: pickAttributes(body, [
      "alias",
      "legacyClass",
      "location",
      ...(retail ? ["manufacturer"] : []),
    ]),
  };
}

function familyWith(family: Family, product: Product, body: MedicineBody) {
  const members = family.products;
  const retail = Boolean(product.retailPackagingConfig);
  refuseUnless(
    members.some(({ id }) => id === product.id),
    "Product does not belong to this family.",
  );
  refuseUnless(
    !retail || shareMedia(members),
    "This family has variant-specific images. Review it in the family editor before changing details.",
  );
  const [first] = members;
  const isShared = members.length > 1;
  const variants = members.map((member) => ({
    ...(retail ? unchangedRetailVariant(member) : unchangedMedicineVariant(member)),
    ...(member.id === product.id && editsOf(body, retail)),
  }));
  return {
    updatedAt: family.updatedAt,
    name: isShared ? family.name : body.name,
    code: family.code,
    brand: isShared ? first.brand : body.brand,
    description: first.description,
    categoryId: (!isShared && body.categoryId) || first.category?.id,
    baseUnit: family.baseUnit,
    visibilityChannel: variants.find(({ active }) => active)?.visibilityChannel ?? "NONE",
    mediaIds: retail ? mediaIdsOf(first) : [],
    ...(retail && {
      ...profileOf(first),
      variantAttributes: family.variantAttributes?.map(({ id }) => id) ?? [],
    }),
    variants,
  };
}

export async function savePharmacyProduct(
  product: Product,
  family: Family | undefined,
  body: MedicineBody,
): Promise<Product> {
  if (!family) {
    await requireUnchanged(product, "Product changed. Close and reopen it before saving.");
    return cloud.patch(productPath(product.id), body);
  }
  const reply = await cloud.patch<Family>(
    familyPathOf(product, "Product family is unavailable."),
    familyWith(family, product, body),
  );
  const saved = reply.products?.find(({ id }) => id === product.id);
  refuseUnless(saved, "Saved product could not be verified. Check the catalog before retrying.");
  return saved;
}
