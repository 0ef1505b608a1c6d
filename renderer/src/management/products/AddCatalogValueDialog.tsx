import { useState } from "react";
import { errorText } from "../../bridge/errors";
import { Dialog, Field, Input, StatusBanner } from "../../ui";
import { DialogActions } from "../common/controls";
import { refuseUnless } from "../errors";
import { joinPresent } from "../format";
import { mayManageProducts, useAction, useFields } from "../hooks";
import { isUnconfirmed, type ManagementError, runOperation } from "../requests";
import type { Category } from "../types";

const TITLES = {
  category: "Category",
  manufacturer: "Manufacturer",
  brand: "Brand",
  rack: "Rack / Location",
};

export type CatalogValueKind = keyof typeof TITLES;

interface AddValueProps {
  kind: CatalogValueKind;
  onUse(value: string, category?: Category): void;
  /** A category may or may not have been created. */
  onUncertain(): void;
  onClose(): void;
}

export async function requireProductsPermission() {
  refuseUnless(await mayManageProducts(), "You do not have permission to manage products.");
}

export function AddCatalogValueDialog({ kind, onUse, onUncertain, onClose }: AddValueProps) {
  const { values, bind } = useFields({ name: "", shelf: "" });
  const [locked, setLocked] = useState(false);
  const { busy, error, run } = useAction(errorText);

  async function createCategory(name: string) {
    try {
      const category = await runOperation<Category | null>("category_create", { name });
      refuseUnless(
        typeof category?.id === "string" && typeof category.name === "string",
        "Unconfirmed category",
      );
      return category;
    } catch (failure) {
      refuseUnless(
        (failure as ManagementError).status !== 403,
        "You do not have permission to add categories.",
      );
      refuseUnless(isUnconfirmed(failure), "Unable to add this value. Check the name and try again.");
      setLocked(true);
      onUncertain();
      throw new Error(
        "Save could not be confirmed. Close this popup and reload Inventory to check categories before trying again.",
      );
    }
  }

  async function add() {
    const value = joinPresent([values.name.trim(), values.shelf.trim()], " / ");
    refuseUnless(values.name.trim() && value.length <= 60, "Enter a name of up to 60 characters.");
    await requireProductsPermission();
    onUse(value, kind === "category" ? await createCategory(value) : undefined);
  }

  return (
    <Dialog
      size="small"
      title={`Add ${TITLES[kind]}`}
      closeLabel="Close popup"
      {...{ busy, onClose }}
      onSubmit={() => locked || run(add)}
      footer={
        <DialogActions busy={busy} disabled={locked} onCancel={onClose}>
          {busy ? "Please wait..." : kind === "category" ? "Save & Select" : "Use in Product"}
        </DialogActions>
      }
    >
      <StatusBanner variant="danger" message={error} />
      <Field label={kind === "rack" ? "Rack code" : `${TITLES[kind]} name`}>
        <Input required maxLength={60} {...bind("name")} />
      </Field>
      {kind === "rack" && (
        <Field label="Shelf / Position (optional)">
          <Input maxLength={40} {...bind("shelf")} />
        </Field>
      )}
    </Dialog>
  );
}
