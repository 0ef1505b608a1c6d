import { useState } from "react";
import { matchesSearch } from "../../bridge/values";
import { Button, Dialog, IconButton, SearchInput, StatusBanner } from "../../ui";
import { Combobox, type ComboOption } from "../common/Combobox";
import { RetryBanner } from "../common/controls";
import { type LookupSource, lookupSource } from "../common/lookups";
import { SavedValueRow } from "../common/SavedValueRow";
import { actionErrorText } from "../errors";
import { collapseSpaces, sameName } from "../format";
import { useAction, useRemote } from "../hooks";
import type { Named } from "../types";

interface SavedValuePickerProps {
  label: string;
  kind: string;
  /** The chosen item's id, which for every kind but categories is its name. */
  value: string;
  onValue(value: string): void;
  required?: boolean;
  /** What is typed is the value, saved or not. */
  freeText?: boolean;
  /** Shown for the value until its item has been seen. */
  selectedLabel?: string;
}

const LOAD_FAILURE = "Could not load saved values. Try again.";

export function SavedValuePicker({
  label,
  kind,
  value,
  onValue,
  required,
  freeText,
  selectedLabel,
}: SavedValuePickerProps) {
  const source = lookupSource(kind);
  const noun = label.replace(" (optional)", "").toLowerCase();
  const [open, setOpen] = useState(false);
  const [managing, setManaging] = useState(false);
  const [typed, setTyped] = useState<string>();
  const [chosen, setChosen] = useState<Named>();
  const search = collapseSpaces(typed ?? "");
  const list = useRemote(async () => (open ? source.list(search) : []), [open, search], search ? 180 : 0);
  const adding = useAction(actionErrorText);

  function choose(item: Named | undefined) {
    setChosen(item);
    onValue(item?.id ?? "");
  }

  async function add() {
    const existing = (await source.list(search)).find(({ name }) => sameName(name, search));
    choose(existing ?? (await source.add(search)));
  }

  const items = (list.value ?? []).filter(({ name }) => matchesSearch(search, [name]));
  const options: ComboOption[] = items.map((item) => ({
    key: item.id,
    label: item.name,
    pick: () => choose(item),
  }));
  if (search && !items.some(({ name }) => sameName(name, search))) {
    options.push({ key: "add", label: `＋ Add “${search}”`, isAction: true, pick: () => adding.run(add) });
  }
  options.push({ key: "manage", label: `Manage ${noun}`, isAction: true, pick: () => setManaging(true) });
  const shown = chosen?.id === value ? chosen.name : value && (selectedLabel ?? value);

  return (
    <Combobox
      label={required ? `${label} *` : label}
      placeholder={`Select or type ${noun}`}
      maxLength={60}
      value={typed ?? shown}
      onValue={(text) => {
        setTyped(text);
        onValue(freeText ? text : "");
      }}
      open={open}
      onOpen={(isOpen) => {
        setOpen(isOpen);
        if (!isOpen) setTyped(undefined);
      }}
      options={options}
      status={
        list.loading ? (
          "Loading suggestions…"
        ) : (
          <RetryBanner error={list.error} message={LOAD_FAILURE} label="Try again" onRetry={list.reload} />
        )
      }
      invalidText={required && !value ? `Choose a saved ${noun}, or add it first.` : ""}
      error={adding.error}
      addLabel={`Add ${noun}`}
    >
      <IconButton
        variant="secondary"
        icon="bi-three-dots"
        tabIndex={-1}
        label={`Manage ${noun}`}
        onClick={() => setManaging(true)}
      />
      {managing && (
        <ManageDialog
          title={`Manage ${noun}`}
          source={source}
          onReplaced={(old, replacement) => old.id === value && choose(replacement)}
          onClose={() => setManaging(false)}
        />
      )}
    </Combobox>
  );
}

interface ManageDialogProps {
  title: string;
  source: LookupSource;
  onReplaced(old: Named, replacement?: Named): void;
  onClose(): void;
}

function ManageDialog({ title, source, onReplaced, onClose }: ManageDialogProps) {
  const [search, setSearch] = useState("");
  const [removing, setRemoving] = useState<Named>();
  const list = useRemote(() => source.list(search), [search], search ? 180 : 0);
  const { busy, error, run } = useAction(actionErrorText);

  const replace = (item: Named, work: () => Promise<Named | undefined>) =>
    run(async () => {
      onReplaced(item, await work());
      list.reload();
    });

  return (
    <Dialog
      {...{ title, busy, onClose }}
      closeLabel="Close saved values"
      footer={<Button onClick={onClose}>Done</Button>}
    >
      <SearchInput placeholder="Search saved values…" value={search} onValue={setSearch} />
      <StatusBanner variant="danger" message={error} />
      <RetryBanner error={list.error} message={LOAD_FAILURE} label="Try again" onRetry={list.reload} />
      {!list.value?.length && <p className="muted">{list.loading ? "Loading…" : "No saved values yet."}</p>}
      {list.value?.map((item) => (
        <SavedValueRow
          key={item.id}
          item={item}
          onRename={(name) => replace(item, () => source.rename(item, collapseSpaces(name)))}
        >
          {removing === item ? (
            <>
              <Button
                variant="danger"
                onClick={() => replace(item, () => source.remove(item).then(() => undefined))}
              >
                Confirm Remove
              </Button>
              <Button onClick={() => setRemoving(undefined)}>Keep</Button>
            </>
          ) : (
            <Button onClick={() => setRemoving(item)}>Remove</Button>
          )}
        </SavedValueRow>
      ))}
    </Dialog>
  );
}
