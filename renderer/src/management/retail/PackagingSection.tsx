import { useState } from "react";
import {
  Button,
  Choices,
  Dialog,
  IconButton,
  Note,
  NumberInput,
  numeric,
  StatusBanner,
  Table,
  WHOLE_QUANTITY,
} from "../../ui";
import { DialogActions, FormSection } from "../common/controls";
import { isWholeQuantity } from "../product";
import type { UnitLevel } from "../types";
import { RetailDefinitionPicker, unitOptions } from "./definition-pickers";
import { baseLevel, replaceRow, unitName, type VariantRow } from "./draft";
import type { RetailEditing } from "./editing";
import type { RowDialogProps } from "./variant-dialogs";
import { variantLabel } from "./variants";

const MAX_LEVELS = 8;
const NEW_LEVEL: UnitLevel = { code: "", factor: 0 };

const packagesOf = (levels: UnitLevel[]) => levels.filter(({ factor }) => factor !== 1);

export function PackagingSection({ editing }: { editing: RetailEditing }) {
  const { draft, definitions } = editing;
  const [open, setOpen] = useState<VariantRow>();
  const base = unitName(definitions, draft.baseUnit);
  const lines = draft.rows.flatMap((row) => {
    const packages = packagesOf(row.packaging);
    return (packages.length > 0 ? packages : row.packaging).map((level) => ({
      row,
      level,
      name: unitName(definitions, level.code),
    }));
  });
  return (
    <FormSection title="Packaging (per variant)" note="Each variant has its own packaging and conversion.">
      <Table
        columns={["Variant", "Packaging type", "Qty per package", "Packaging description", numeric("Edit")]}
      >
        {lines.map(({ row, level: { code, factor }, name }) => (
          <tr key={row.key + code}>
            <td>{variantLabel(row, draft, definitions)}</td>
            <td>{factor === 1 ? "Individual" : name}</td>
            <td>{`${factor} ${base}`}</td>
            <td>{factor === 1 ? `Individual ${base}` : `1 ${name} = ${factor} ${base}`}</td>
            <td className="numeric">
              <IconButton
                icon="bi-pencil"
                size="small"
                label={`Packaging of ${variantLabel(row, draft, definitions)}`}
                onClick={() => setOpen(row)}
              />
            </td>
          </tr>
        ))}
      </Table>
      {open && <PackagingDialog editing={editing} row={open} onClose={() => setOpen(undefined)} />}
    </FormSection>
  );
}

function PackagingDialog({
  editing: { draft, definitions, reloadDefinitions, change },
  row,
  onClose,
}: RowDialogProps) {
  const [packages, setPackages] = useState(packagesOf(row.packaging));
  const [error, setError] = useState("");
  const base = unitName(definitions, draft.baseUnit);
  // Stock that was received in a package must keep its meaning.
  const locked = row.quantity > 0 ? packagesOf(row.savedPackaging).map(({ code }) => code) : [];
  const changeLevel = (index: number, changes: Partial<UnitLevel>) =>
    setPackages((last) => last.with(index, { ...last[index], ...changes }));

  function choosePacking(isPacked: boolean) {
    if (isPacked) setPackages(packages.length > 0 ? packages : [NEW_LEVEL]);
    else if (locked.length > 0)
      setError("This packing is linked to existing stock. Keep it and add another packing option.");
    else setPackages([]);
  }

  function done() {
    if (!packages.every(({ code, factor }) => code && isWholeQuantity(factor, 2))) {
      return setError("Choose a packaging unit and a whole quantity of at least 2.");
    }
    change(replaceRow(draft, { ...row, packaging: [...baseLevel(draft.baseUnit), ...packages] }));
    onClose();
  }

  return (
    <Dialog
      className="variant-dialog"
      title={`Packaging · ${variantLabel(row, draft, definitions)}`}
      onClose={onClose}
      onSubmit={done}
      footer={<DialogActions onCancel={onClose}>Done</DialogActions>}
    >
      <StatusBanner variant="danger" message={error} />
      <p className="muted">{`1 ${base} is one item you sell. Changing packaging never adds stock. Receive stock through Purchases.`}</p>
      <h3>How is this item packed?</h3>
      <Choices
        label="How is this item packed?"
        choices={[
          { value: false, label: "Individual item" },
          { value: true, label: "Multipack / carton / tray" },
        ]}
        value={packages.length > 0}
        onValue={choosePacking}
      />
      {locked.length > 0 && (
        <Note>
          Existing packing stays linked to your stock. You can add another packing option below. Past
          purchases stay unchanged.
        </Note>
      )}
      {packages.map(({ code, factor }, index) => (
        <fieldset key={index} className="with-buttons" disabled={locked.includes(code)}>
          <b>1</b>
          <RetailDefinitionPicker
            kind="units"
            label="Packaging unit"
            caption=""
            value={code}
            options={unitOptions(definitions).filter(
              ({ id }) =>
                id === code || (id !== draft.baseUnit && !packages.some((level) => level.code === id)),
            )}
            onValue={(unit) => changeLevel(index, { code: unit })}
            onAdded={reloadDefinitions}
          />
          <span>contains</span>
          <NumberInput
            aria-label="Quantity in the package"
            wholeOnly={WHOLE_QUANTITY}
            suffix={base}
            value={factor || ""}
            onValue={(count) => changeLevel(index, { factor: Number(count) })}
          />
          <IconButton
            icon="trash"
            label="Remove packaging"
            onClick={() => setPackages(packages.toSpliced(index, 1))}
          />
        </fieldset>
      ))}
      {packages.length > 0 && (
        <div className="row">
          <Button
            variant="link"
            icon="plus"
            disabled={packages.length + 1 >= MAX_LEVELS || packages.some(({ code }) => !code)}
            onClick={() => setPackages([...packages, NEW_LEVEL])}
          >
            Add packaging
          </Button>
        </div>
      )}
    </Dialog>
  );
}
