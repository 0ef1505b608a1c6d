import { useState } from "react";
import { Button, Dialog, StatusBanner } from "../../ui";
import { useAction } from "../hooks";
import { replaceRow, type VariantRow } from "./draft";
import type { RetailEditing } from "./editing";
import { PictureSet } from "./PictureSet";
import { removeVariant, variantLabel } from "./variants";

export interface RowDialogProps {
  editing: RetailEditing;
  row: VariantRow;
  onClose(): void;
}

export function RemoveVariantDialog({
  editing: { draft, definitions, change, say },
  row,
  onClose,
}: RowDialogProps) {
  const { error, run } = useAction();
  const hasStock = row.quantity > 0;
  const removable = !hasStock && draft.rows.length > 1;
  const withoutStock = removable
    ? "Remove an unused variant, or make it inactive to keep its sales and purchase history. Save Changes to apply."
    : "This is the only variant. Make it inactive to stop selling while keeping its details.";

  function deactivate() {
    change(replaceRow(draft, { ...row, active: false }));
    say(
      `${removable ? "Variant" : variantLabel(row, draft, definitions)} marked inactive. Save Changes to apply.`,
    );
    onClose();
  }

  function remove() {
    change(removeVariant(draft, row));
    say("Variant removed from this draft. Save Changes to apply.");
    onClose();
  }

  const footer = (
    <>
      <Button onClick={onClose}>Cancel</Button>
      {(!removable || row.saved) && <Button onClick={deactivate}>Make inactive</Button>}
      {removable && (
        <Button variant="danger" onClick={() => run(remove)}>
          Remove variant
        </Button>
      )}
    </>
  );
  return (
    <Dialog alert icon="trash" title="Remove variant" {...{ onClose, footer }}>
      <StatusBanner variant="danger" message={error} />
      <p>
        {hasStock
          ? `This variant has ${row.quantity} units in stock. You can stop selling it by making it inactive. Its stock and history will be kept.`
          : withoutStock}
      </p>
    </Dialog>
  );
}

export function VariantPicturesDialog({
  editing: { draft, definitions, change },
  row,
  onClose,
}: RowDialogProps) {
  const [busy, setBusy] = useState(false);
  const footer = (
    <>
      <Button
        disabled={busy}
        onClick={() => change(replaceRow(draft, { ...row, images: [], useMainImage: true }))}
      >
        Use main images
      </Button>
      <Button variant="primary" disabled={busy} onClick={onClose}>
        Done
      </Button>
    </>
  );
  return (
    <Dialog
      size="large"
      title={`${variantLabel(row, draft, definitions)} · Images`}
      {...{ busy, onClose, footer }}
    >
      <p className="muted">
        Choose images for this variant only. Remove an image to leave this variant without an image, or choose
        Use main images.
      </p>
      <PictureSet
        pictures={row.images}
        emptyText={row.useMainImage ? "Main images are used when a variant has no image." : "No image"}
        onBusy={setBusy}
        onChange={(images) =>
          change(
            replaceRow(draft, {
              ...row,
              images,
              useMainImage: row.useMainImage && images.length >= row.images.length,
            }),
          )
        }
      />
    </Dialog>
  );
}
