import { afterEach, expect, test, vi } from "vitest";
import type { Family, Product } from "../types";
import { openMedicineDraft, priceExistingMedicine } from "./draft";
import { existingMedicineBody, savePharmacyProduct } from "./save";

afterEach(() => vi.unstubAllGlobals());

function medicine(id: string, regularPrice: string, strength: string): Product {
  return {
    id,
    name: "Panadol",
    brand: "GSK",
    updatedAt: `v-${id}`,
    status: "ACTIVE",
    regularPrice,
    costPrice: "1.00",
    category: { id: "pain", name: "Pain" },
    visibilityChannel: "APP",
    articleId: "fam",
    article: { kind: "PHARMACY" },
    attributes: { strength, dosageForm: "Tablet", piecesPerPack: "1", genericName: "Paracetamol" },
    stockUnitConfig: { baseUnit: "TABLET", version: "3", units: [{ code: "TABLET", factor: 1 }] },
  };
}

/** Answers the family's save with the family it was sent, and keeps what was sent. */
function stubCloud(family: Family) {
  const sent: { path: string; method: string; body: Record<string, unknown> }[] = [];
  const invoke = vi.fn(async (_command: string, { payload }: { payload: (typeof sent)[0] }) => {
    if (payload?.method !== "PATCH") return {};
    sent.push(payload);
    return family;
  });
  vi.stubGlobal("__BRIMVALE_SHELL__", { invoke });
  return sent;
}

test("a member of a shared family keeps the family's name and brand, and only its own fields change", async () => {
  const [first, second] = [medicine("a", "2.00", "500mg"), medicine("b", "3.00", "250mg")];
  const family: Family = { id: "fam", name: "Panadol", updatedAt: "f1", products: [first, second] };
  const sent = stubCloud(family);
  const draft = {
    ...openMedicineDraft(second, family.name),
    name: "Renamed",
    brand: "Other",
    categoryId: "fever",
    salesPrice: "3.50",
    genericName: "Acetaminophen",
  };

  const saved = await savePharmacyProduct(
    second,
    family,
    existingMedicineBody(second, draft, priceExistingMedicine(second, draft)),
  );

  expect(saved.id).toBe("b");
  const [{ path, body }] = sent;
  expect(path).toBe("/merchant/pharmacy/families/fam");
  expect(body).toMatchObject({ name: "Panadol", brand: "GSK", categoryId: "pain", mediaIds: [] });
  const [untouched, edited] = body.variants as Record<string, unknown>[];
  expect(untouched).toMatchObject({ id: "a", regularPrice: "2.00", categoryId: "pain", strength: "500mg" });
  expect(untouched).not.toHaveProperty("itemPolicy");
  expect(edited).toMatchObject({
    id: "b",
    updatedAt: "v-b",
    regularPrice: "3.50",
    categoryId: "fever",
    genericName: "Acetaminophen",
    strength: "250mg",
    unitConfirmed: true,
    stockUnitDefinition: { baseUnit: "TABLET", version: "3" },
  });
});
