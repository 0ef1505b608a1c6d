import { useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { sameJson } from "../../bridge/values";
import { isClothingMerchantType } from "../../pricing";
import { Button, Checkbox, LoadingState, Note, StatusBanner } from "../../ui";
import { DialogActions, FormSection, RetryBanner } from "../common/controls";
import { EditorDialog, type EditorProps } from "../common/EditorDialog";
import { readMerchantType, useAction, useFields, useRemote } from "../hooks";
import type { Visibility } from "../types";
import {
  loadDefinitions,
  loadRetailSource,
  openRetailDraft,
  type RetailDefinitions,
  type RetailSource,
  type SharedField,
} from "./draft";
import type { RetailEditing } from "./editing";
import { PackagingSection } from "./PackagingSection";
import { PictureSet } from "./PictureSet";
import { AdditionalOptions, ProductFields } from "./ProductFields";
import { saveRetailEdit } from "./save";
import { type VariantFilters, VariantsSection } from "./VariantsSection";

/** The editor of general retail and clothing products. */
export function ProductEditorLoader(props: EditorProps) {
  const type = useRemote(readMerchantType);
  const opened = useRemote(() => Promise.all([loadDefinitions(), loadRetailSource(props.product)]));
  if (type.value && opened.value) {
    return (
      <RetailProductEditor
        {...props}
        apparel={isClothingMerchantType(type.value)}
        initialDefinitions={opened.value[0]}
        source={opened.value[1]}
      />
    );
  }
  return (
    <EditorDialog product={props.product} onCancel={props.onCancel}>
      <RetryBanner
        error={!type.loading && !type.value}
        message="Unable to load your product settings. "
        label="Retry"
        onRetry={type.reload}
      />
      <StatusBanner variant="danger" message={opened.error} />
      {(type.loading || opened.loading) && (
        <LoadingState title={type.loading ? "Loading product editor…" : "Loading product…"} />
      )}
    </EditorDialog>
  );
}

function RetailProductEditor(
  props: EditorProps & { apparel: boolean; initialDefinitions: RetailDefinitions; source: RetailSource },
) {
  const { product, initialName = "", apparel, source, onCancel, onSaved } = props;
  const [original] = useState(() => openRetailDraft(source, initialName, apparel));
  const [newFamilyId] = useState(() => crypto.randomUUID());
  const [changed] = useState(() => new Set<SharedField>());
  const { values: draft, change } = useFields(original);
  const [definitions, setDefinitions] = useState(props.initialDefinitions);
  const [filters, setFilters] = useState<VariantFilters>({});
  const [status, say] = useState("");
  const [uploading, setUploading] = useState(false);
  const { busy, error, run } = useAction((failure) =>
    friendlyErrorText(failure, "Could not save. Please try again."),
  );

  const editing: RetailEditing = {
    ...{ draft, definitions, apparel, say },
    reloadDefinitions: () => loadDefinitions().then(setDefinitions),
    change(changes) {
      for (const field of Object.keys(changes)) changed.add(field as SharedField);
      change(changes);
    },
  };

  // A product whose stock unit was never saved cannot have its stock adjusted until the unit is confirmed,
  // which its own step does even with nothing else changed; Save Changes saves only what changed.
  const unconfirmed =
    Boolean(product && draft.baseUnit) && draft.rows.every((row) => !row.savedPackaging.length);

  async function save({ confirmingUnit = false } = {}) {
    if (product && !confirmingUnit && sameJson(draft, original)) return say("No changes to save.");
    say("");
    setFilters({});
    onSaved(await saveRetailEdit({ ...source, draft, changed, apparel, newFamilyId, openedId: product?.id }));
  }

  const footer = (
    <>
      <VisibilityChoice value={draft.visibility} onValue={(visibility) => editing.change({ visibility })} />
      <DialogActions busy={busy} disabled={uploading} onCancel={onCancel}>
        {busy ? "Saving…" : product ? "Save Changes" : "Save Product"}
      </DialogActions>
    </>
  );
  return (
    <EditorDialog {...{ product, onCancel, busy, footer }} onSubmit={() => run(save)}>
      <div className="editor-messages">
        <StatusBanner variant="danger" message={error} />
        <StatusBanner variant="pending" message={status} onDismiss={() => say("")} />
        {unconfirmed && (
          <Note tone="warning" icon="bi-boxes">
            This product's stock unit is not confirmed yet, so its stock cannot be adjusted. Check Unit and
            Packaging below, then{" "}
            <Button
              variant="link"
              disabled={busy || uploading}
              onClick={() => run(() => save({ confirmingUnit: true }))}
            >
              Confirm Unit and Packaging
            </Button>
            .
          </Note>
        )}
      </div>
      <fieldset className="stack" disabled={busy}>
        <ProductFields
          editing={editing}
          isNew={!product}
          categoryName={original.rows[0].saved?.category?.name}
        />
        <FormSection title="Main product images" note="Used when a variant has no image.">
          <PictureSet
            pictures={draft.images}
            emptyText="No main images"
            onBusy={setUploading}
            onChange={(images) => change({ images })}
          />
        </FormSection>
        <VariantsSection editing={editing} filters={filters} onFilters={setFilters} />
        <PackagingSection editing={editing} />
        <AdditionalOptions editing={editing} />
      </fieldset>
    </EditorDialog>
  );
}

function VisibilityChoice({ value, onValue }: { value: Visibility; onValue(value: Visibility): void }) {
  const inApp = value === "APP" || value === "BOTH";
  const onWeb = value === "WEB" || value === "BOTH";
  const combine = (app: boolean, web: boolean) =>
    onValue(app ? (web ? "BOTH" : "APP") : web ? "WEB" : "NONE");
  return (
    <fieldset className="visibility push" aria-label="Product save actions">
      <b>Show product on</b>
      <Checkbox label="Mobile App" checked={inApp} onValue={(app) => combine(app, onWeb)} />
      <Checkbox label="Website" checked={onWeb} onValue={(web) => combine(inApp, web)} />
    </fieldset>
  );
}
