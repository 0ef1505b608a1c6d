import { useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { matchesSearch } from "../../bridge/values";
import { Dialog, Field, Input, StatusBanner } from "../../ui";
import { Combobox } from "../common/Combobox";
import { DialogActions } from "../common/controls";
import { capitalize, sameName } from "../format";
import { useAction, useFields } from "../hooks";
import { requestManagementApi } from "../requests";
import type { Named } from "../types";
import type { RetailDefinitions } from "./draft";
import { SavedValuePicker } from "./SavedValuePicker";

type DefinitionKind = "units" | "attributes" | "values";

interface PickerProps {
  value: string;
  options: Named[];
  onValue(id: string): void;
  /** Loads the definitions again. */
  onAdded(): Promise<void>;
  attributeId?: string;
}

export const unitOptions = ({ units }: RetailDefinitions): Named[] =>
  units.map(({ code, name }) => ({ id: code, name: name ?? code }));

async function addDefinition(kind: DefinitionKind, body: object, { onAdded, onValue }: PickerProps) {
  const added = await requestManagementApi<{ code?: string; id: string }>(
    `/merchant/retail/definitions/${kind}`,
    { method: "POST", body },
  );
  await onAdded();
  onValue(added.code ?? added.id);
}

/** Chooses a stock unit, a variant attribute or one of its values, or adds one. */
export function RetailDefinitionPicker(
  props: PickerProps & { kind: DefinitionKind; label: string; caption?: string; disabled?: boolean },
) {
  const { kind, label, caption = label, value, options, onValue, disabled } = props;
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState<string>();
  const [newName, setNewName] = useState<string>();
  const matching = options.filter(({ name }) => matchesSearch(typed ?? "", [name]));
  return (
    <Combobox
      label={caption}
      aria-label={label}
      placeholder={`Select ${label.toLowerCase()}`}
      disabled={disabled}
      value={typed ?? options.find(({ id }) => id === value)?.name ?? value}
      onValue={setTyped}
      open={open}
      onOpen={(isOpen) => {
        setOpen(isOpen);
        if (!isOpen) setTyped(undefined);
      }}
      options={[
        ...matching.map(({ id, name }) => ({ key: id, label: name, pick: () => onValue(id) })),
        {
          key: "add",
          label: `Add ${kind.slice(0, -1)}`,
          isAction: true,
          pick: () => setNewName(typed ?? ""),
        },
      ]}
    >
      {newName !== undefined && (
        <AddDefinitionDialog {...props} name={newName} onClose={() => setNewName(undefined)} />
      )}
    </Combobox>
  );
}

function AddDefinitionDialog(props: PickerProps & { kind: DefinitionKind; name: string; onClose(): void }) {
  const { kind, attributeId, onClose } = props;
  const { values, bind } = useFields({ name: props.name, abbreviation: "" });
  const { busy, error, run } = useAction();
  const body = { name: values.name.trim(), abbreviation: values.abbreviation.trim(), attributeId };
  return (
    <Dialog
      size="small"
      title={`Add ${kind === "units" ? "stock unit" : kind.slice(0, -1)}`}
      {...{ busy, onClose }}
      onSubmit={() => run(() => addDefinition(kind, body, props).then(onClose))}
      footer={
        <DialogActions
          busy={busy}
          disabled={!body.name || (kind === "units" && !body.abbreviation)}
          onCancel={onClose}
        >
          {busy ? "Adding..." : "Add"}
        </DialogActions>
      }
    >
      <StatusBanner variant="danger" message={error} />
      <Field label="Name *">
        <Input maxLength={40} {...bind("name")} />
      </Field>
      {kind === "units" && (
        <Field label="Abbreviation *">
          <Input maxLength={12} {...bind("abbreviation")} />
        </Field>
      )}
    </Dialog>
  );
}

/** A size or colour, chosen from the merchant's saved ones; it becomes a value of the attribute when first used. */
export function RetailOptionPicker(props: PickerProps & { kind: string }) {
  const { kind, value, options, attributeId, onValue } = props;
  const { error, run } = useAction((failure) => friendlyErrorText(failure, "Could not select this option."));

  function choose(name: string) {
    const known = options.find((option) => sameName(option.name, name));
    if (known || !name) onValue(known?.id ?? "");
    else run(() => addDefinition("values", { attributeId, name }, props));
  }

  return (
    <div>
      <SavedValuePicker
        label={capitalize(kind)}
        kind={kind}
        value={options.find(({ id }) => id === value)?.name ?? ""}
        onValue={choose}
      />
      <StatusBanner variant="danger" message={error} />
    </div>
  );
}
