import { useState } from "react";
import { Button, Checkbox, EmptyState, IconButton, Input, numeric, Table, Tabs } from "../../ui";
import { AmountInput, FormSection } from "../common/controls";
import { MediaPicture } from "../common/pictures";
import { joinPresent } from "../format";
import { binder } from "../hooks";
import { newVariantRow, picturesOf, replaceRow, type VariantRow } from "./draft";
import type { RetailEditing } from "./editing";
import { VariantDialog, type VariantInDialog } from "./VariantDialog";
import { RemoveVariantDialog, VariantPicturesDialog } from "./variant-dialogs";
import { EMPTY_SLOT, MAX_VARIANTS, valueName, variantLabel } from "./variants";

/** The value that each attribute's variants are narrowed to. */
export type VariantFilters = Record<string, string>;

interface VariantsSectionProps {
  editing: RetailEditing;
  filters: VariantFilters;
  onFilters(filters: VariantFilters): void;
}

type OpenDialog = { variant?: VariantInDialog; pictures?: string; remove?: VariantRow };

export function VariantsSection({ editing, filters, onFilters }: VariantsSectionProps) {
  const { draft, definitions, say } = editing;
  const [open, setOpen] = useState<OpenDialog>({});
  const close = () => setOpen({});
  const slotsOf = (row: VariantRow) =>
    draft.attributeIds.map((attributeId) => ({ attributeId, valueId: row.options[attributeId] ?? "" }));
  const shown = draft.rows.filter((row) =>
    draft.attributeIds.every((id) => !filters[id] || row.options[id] === filters[id]),
  );
  const withPictures = draft.rows.find(({ key }) => key === open.pictures);

  function addVariant() {
    onFilters({});
    if (draft.attributeIds.length === 0 && draft.rows.length === 1) {
      say(
        "First describe the existing item, for example Regular / 500 ml. Its stock will stay the same. Then add the other variants.",
      );
      return setOpen({
        variant: { title: "Describe the existing item", row: draft.rows[0], slots: [EMPTY_SLOT] },
      });
    }
    const row = {
      ...newVariantRow(draft.baseUnit),
      policy: draft.policy,
      rack: draft.rack,
      pack: draft.pack,
    };
    setOpen({
      variant: {
        title: "Add variant",
        row,
        slots: draft.attributeIds.length > 0 ? slotsOf(row) : [EMPTY_SLOT],
      },
    });
  }

  const actions = (
    <>
      {draft.attributeIds.map((attributeId) => (
        <Tabs
          key={attributeId}
          label={definitions.attributes.find(({ id }) => id === attributeId)?.name ?? "Variant"}
          choices={[...new Set(["", ...draft.rows.map((row) => row.options[attributeId] ?? "")])].map(
            (value) => ({
              value,
              label: value ? valueName(definitions, attributeId, value) : "All",
            }),
          )}
          value={filters[attributeId] ?? ""}
          onValue={(value) => onFilters({ ...filters, [attributeId]: value })}
        />
      ))}
      <Button icon="plus" disabled={draft.rows.length >= MAX_VARIANTS} onClick={addVariant}>
        Add variant
      </Button>
    </>
  );
  const emptyText =
    draft.rows.length > 0 ? "No variants match this filter." : "Add a variant to set its image and price.";

  return (
    <FormSection title="Variants & prices" actions={actions}>
      <Table
        columns={[
          "Image",
          { label: "Variant", width: "25%" },
          { label: "Barcode", width: 170 },
          { label: "Cost (PKR)", width: 116 },
          { label: "Price (PKR) *", width: 116 },
          numeric("Stock"),
          "Active",
          numeric("Edit"),
        ]}
        empty={shown.length === 0 && <EmptyState title={emptyText} />}
      >
        {shown.map((row) => (
          <VariantLine
            key={row.key}
            {...{ editing, row }}
            onOpen={setOpen}
            onEdit={() => setOpen({ variant: { title: "Edit variant", row, slots: slotsOf(row) } })}
          />
        ))}
      </Table>
      <small>New variants start at 0. Add stock through Purchases.</small>
      {open.variant && <VariantDialog editing={editing} variant={open.variant} onClose={close} />}
      {open.remove && <RemoveVariantDialog editing={editing} row={open.remove} onClose={close} />}
      {withPictures && <VariantPicturesDialog editing={editing} row={withPictures} onClose={close} />}
    </FormSection>
  );
}

function VariantLine({
  editing,
  row,
  onOpen,
  onEdit,
}: {
  editing: RetailEditing;
  row: VariantRow;
  onOpen(dialog: OpenDialog): void;
  onEdit(): void;
}) {
  const { draft, definitions, change } = editing;
  const changeRow = (changes: Partial<VariantRow>) => change(replaceRow(draft, { ...row, ...changes }));
  const bind = binder(row, changeRow);
  const label = variantLabel(row, draft, definitions);
  const [picture] = picturesOf(row, draft);
  return (
    <tr>
      <td>
        <div className="row">
          <MediaPicture media={picture} />
          <Button variant="link" size="small" onClick={() => onOpen({ pictures: row.key })}>
            Change
          </Button>
          {picture && (
            <IconButton
              icon="close"
              size="small"
              label={`Unlink the image of ${label}`}
              onClick={() => changeRow({ images: [], useMainImage: false })}
            />
          )}
        </div>
      </td>
      <td>
        <strong>{label}</strong>
        <small>{joinPresent([draft.name, row.sku], " · ")}</small>
      </td>
      <td>
        <Input
          aria-label={`Barcode of ${label}`}
          maxLength={64}
          data-takes-scans="code"
          {...bind("barcode")}
        />
      </td>
      <td>
        <AmountInput aria-label={`Cost of ${label}`} {...bind("costPrice")} />
      </td>
      <td>
        <AmountInput aria-label={`Price of ${label}`} {...bind("regularPrice")} />
      </td>
      <td className="numeric">{row.quantity}</td>
      <td>
        <Checkbox
          aria-label={`${label} is active`}
          checked={row.active}
          onValue={(active) => changeRow({ active })}
        />
      </td>
      <td className="numeric">
        <div className="row">
          <IconButton icon="bi-pencil" size="small" label={`Edit ${label}`} onClick={onEdit} />
          <IconButton
            icon="trash"
            size="small"
            label={`Remove ${label}`}
            onClick={() => onOpen({ remove: row })}
          />
        </div>
      </td>
    </tr>
  );
}
