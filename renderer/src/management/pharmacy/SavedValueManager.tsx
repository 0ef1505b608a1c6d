import { useState } from "react";
import { Button, Dialog, IconButton, SearchInput, StatusBanner } from "../../ui";
import { useConfirm } from "../common/controls";
import { lookupSource } from "../common/lookups";
import { SavedValueRow } from "../common/SavedValueRow";
import { refuseUnless } from "../errors";
import { collapseSpaces } from "../format";
import { useAction, useRemote } from "../hooks";
import type { Named } from "../types";

interface SavedValueManagerProps {
  kind: string;
  /** Without a replacement the value was removed. */
  onChanged(old: Named, replacement?: Named): void;
  onClose(): void;
}

export function SavedValueManager({ kind, onChanged, onClose }: SavedValueManagerProps) {
  const source = lookupSource(kind);
  const [search, setSearch] = useState("");
  const list = useRemote(() => source.list(search));
  const { busy, error, run } = useAction();
  const { ask, question } = useConfirm();

  async function rename(item: Named, typed: string) {
    refuseUnless(typed.trim(), "Enter a name.");
    onChanged(item, await source.rename(item, collapseSpaces(typed)));
    list.reload();
  }

  async function remove(item: Named) {
    if (!(await ask(`Remove ${item.name} from selectable values? Existing records will be preserved.`)))
      return;
    await source.remove(item);
    onChanged(item);
    list.reload();
  }

  return (
    <Dialog
      title={kind === "category" ? "Manage Categories" : "Manage saved values"}
      subtitle="Correct spelling or remove unwanted suggestions. Existing records are preserved."
      {...{ busy, onClose }}
      onSubmit={list.reload}
      footer={<Button onClick={onClose}>Done</Button>}
    >
      <div className="with-buttons">
        <SearchInput placeholder="Search values..." value={search} onValue={setSearch} />
        <Button type="submit">Search</Button>
      </div>
      <StatusBanner variant="danger" message={list.error ?? error} />
      {!list.value?.length && (
        <p className="muted">{list.loading ? "Loading..." : "No matching saved values."}</p>
      )}
      {list.value?.map((item) => (
        <SavedValueRow key={item.id} item={item} onRename={(name) => run(() => rename(item, name))}>
          <IconButton icon="trash" label={`Remove ${item.name}`} onClick={() => run(() => remove(item))} />
        </SavedValueRow>
      ))}
      {question}
    </Dialog>
  );
}
