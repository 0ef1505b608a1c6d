// The pharmacy editor's saves. Whenever the cloud may hold more than the form knows, the form is locked.
import { useRef, useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import type { EditorProps } from "../common/EditorDialog";
import { refuseUnless } from "../errors";
import { useAction, useFields } from "../hooks";
import { relinkPictures } from "../media";
import { productPath } from "../product";
import { cloud, isUnconfirmed } from "../requests";
import type { Family, Product } from "../types";
import { buildUnitCorrection, type UnitCorrection } from "./correction";
import { needsUnitCorrection, openMedicineDraft, priceExistingMedicine } from "./draft";
import {
  createMedicine,
  existingMedicineBody,
  loadProductFamily,
  newMedicineBody,
  requireUnchanged,
  savePharmacyProduct,
} from "./save";

export type MedicineEditor = ReturnType<typeof useMedicineEditor>;

export function useMedicineEditor(props: EditorProps & { family?: Family; onStatusChanged?(): void }) {
  const [{ product, family }, adopt] = useState<{ product?: Product; family?: Family }>(props);
  const fields = useFields(() =>
    openMedicineDraft(product, family?.name ?? product?.name ?? props.initialName ?? ""),
  );
  const [correction, setCorrection] = useState<UnitCorrection>();
  const [locked, setLocked] = useState(false);
  const [status, say] = useState("");
  const action = useAction();
  const nameField = useRef<HTMLInputElement>(null);
  const draft = fields.values;

  function lock(message: string): never {
    setLocked(true);
    throw new Error(message);
  }

  async function finish(saved: Product) {
    const relinked = await relinkPictures(saved.id, product?.media ?? [], draft.pictures).catch((error) =>
      lock(
        `Product saved, but image changes could not be confirmed. Close and reopen this product before retrying. ${friendlyErrorText(error)}`,
      ),
    );
    props.onSaved({ ...saved, ...relinked });
  }

  function failedToSend(error: unknown): never {
    if (!isUnconfirmed(error)) throw error;
    lock(`${friendlyErrorText(error)} Check the product catalog before trying again.`);
  }

  async function save() {
    const isDescribed =
      product?.retailPackagingConfig || (draft.strength.trim() && draft.form && Number(draft.pieces) >= 1);
    if (!draft.name.trim() || !isDescribed) {
      nameField.current?.focus();
      throw new Error("Enter Name, Pieces In Packing, Strength and Form.");
    }
    refuseUnless(draft.salesPrice, "Enter Sales Price and valid packing.");
    if (!product) return finish(await createMedicine(newMedicineBody(draft)).catch(failedToSend));
    const body = existingMedicineBody(product, draft, priceExistingMedicine(product, draft));
    if (needsUnitCorrection(product, draft)) return setCorrection(buildUnitCorrection(product, draft));
    await finish(await savePharmacyProduct(product, family, body).catch(failedToSend));
  }

  async function saveAfterCorrection(corrected: Product) {
    setCorrection(undefined);
    try {
      const body = existingMedicineBody(corrected, draft, { ...corrected, setup: corrected.stockUnitConfig });
      await finish(await savePharmacyProduct(corrected, await loadProductFamily(corrected), body));
    } catch (error) {
      lock(
        `Unit correction saved. Reopen this product to review before saving other details. ${friendlyErrorText(error)}`,
      );
    }
  }

  async function setActive(current: Product, active: boolean) {
    await requireUnchanged(current, "Product changed. Close and reopen before changing status.");
    const changed = {
      ...current,
      ...(await cloud.patch<Product>(`${productPath(current.id)}/status`, {
        status: active ? "ACTIVE" : "HIDDEN",
      })),
    };
    adopt({ product: changed, family });
    props.onStatusChanged?.();
    const reloaded = await loadProductFamily(changed).catch(() =>
      lock(
        "Status saved, but the latest family could not be loaded. Close and reopen before saving other edits.",
      ),
    );
    adopt({ product: changed, family: reloaded });
    say("Active status saved. Other edits are not saved yet.");
  }

  return {
    ...fields,
    ...action,
    ...{ product, family, correction, locked, status, say, nameField },
    save: () => locked || action.run(save),
    cancelCorrection: () => setCorrection(undefined),
    saveAfterCorrection: (corrected: Product) => action.run(() => saveAfterCorrection(corrected)),
    setActive: (active: boolean) => product && action.run(() => setActive(product, active)),
  };
}
