import { use } from "react";
import { Checkbox, LoadingState, StatusBanner } from "../../ui";
import { DialogActions } from "../common/controls";
import { EditorDialog, type EditorProps, PurchaseFlowContext } from "../common/EditorDialog";
import { loadCategories } from "../common/lookups";
import { refuseUnless } from "../errors";
import { useAction, useRemote } from "../hooks";
import type { Category, Family, Product, Visibility } from "../types";
import { PicturesSection } from "./PicturesSection";
import { SuppliersSection } from "./SuppliersSection";
import { loadProductFamily } from "./save";
import { AdditionalDetails, ItemDetails, PricingControls } from "./sections";
import { UnitCorrectionReview } from "./UnitCorrectionReview";
import { useMedicineEditor } from "./use-medicine-editor";

type PharmacyEditorProps = EditorProps & { onStatusChanged?(): void };

const CHANNELS: Record<Visibility, { label: string; summary: string }> = {
  NONE: { label: "None", summary: "Internal only" },
  APP: { label: "App only", summary: "Visible on apps" },
  WEB: { label: "Web only", summary: "Visible on web" },
  BOTH: { label: "Both", summary: "Visible on web and apps" },
};

async function loadEditor(product: Product | undefined) {
  const [categories, family] = await Promise.all([loadCategories(), loadProductFamily(product)]);
  if (family) {
    const member = family.products.find(({ id }) => id === product?.id);
    refuseUnless(member, "Product is unavailable in this family.");
    refuseUnless(
      member.updatedAt === product?.updatedAt,
      "Product changed. Close and reopen before editing.",
    );
  }
  return { categories, family };
}

export function PharmacyProductEditor(props: PharmacyEditorProps) {
  const { value, error } = useRemote(() => loadEditor(props.product));
  if (value) return <MedicineForm {...props} {...value} />;
  return (
    <EditorDialog product={props.product} onCancel={props.onCancel}>
      {error ? (
        <StatusBanner variant="danger" message={error} />
      ) : (
        <LoadingState title="Loading product editor..." />
      )}
    </EditorDialog>
  );
}

function MedicineForm(props: PharmacyEditorProps & { categories: Category[]; family?: Family }) {
  const editor = useMedicineEditor(props);
  const upload = useAction();
  const { product, values: draft, change, busy, locked, correction } = editor;
  const submitLabel = use(PurchaseFlowContext) ? "Save & return to purchase" : "Save Product";

  const footer = (
    <>
      <fieldset className="visibility push" disabled={busy || locked}>
        <b>Show product on</b>
        {Object.entries(CHANNELS).map(([channel, { label }]) => (
          <Checkbox
            key={channel}
            type="radio"
            name="visibility"
            label={label}
            checked={draft.visibility === channel}
            onValue={() => change({ visibility: channel as Visibility })}
          />
        ))}
        <small className="wide-only">{CHANNELS[draft.visibility]?.summary ?? "Select visibility"}</small>
      </fieldset>
      <DialogActions busy={busy} disabled={locked || upload.busy} onCancel={props.onCancel}>
        {busy ? "Saving..." : submitLabel}
      </DialogActions>
    </>
  );
  return (
    <EditorDialog
      {...{ product, footer }}
      busy={busy || upload.busy}
      onCancel={props.onCancel}
      onSubmit={editor.save}
    >
      <div className="editor-messages">
        <StatusBanner variant="danger" message={editor.error} />
        <StatusBanner message={editor.status} onDismiss={() => editor.say("")} />
      </div>
      <fieldset
        className="stack"
        disabled={busy || locked}
        onInvalid={() =>
          editor.setError("Complete the required fields marked with * and correct invalid values.")
        }
      >
        <ItemDetails editor={editor} categories={props.categories} />
        <AdditionalDetails editor={editor} />
        <PricingControls editor={editor} />
        <PicturesSection
          pictures={draft.pictures}
          upload={upload}
          onChange={(pictures) => change({ pictures })}
        />
        <SuppliersSection
          terms={draft.policy.suppliers}
          say={editor.say}
          onChange={(suppliers) => change({ policy: { ...draft.policy, suppliers } })}
        />
      </fieldset>
      {product && correction && (
        <UnitCorrectionReview
          productId={product.id}
          correction={correction}
          onBack={editor.cancelCorrection}
          onConfirmed={editor.saveAfterCorrection}
        />
      )}
    </EditorDialog>
  );
}
