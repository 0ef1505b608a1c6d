import { type ReactNode, useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { matchesSearch } from "../../bridge/values";
import { Field, IconButton, Select } from "../../ui";
import { Combobox, type ComboOption } from "../common/Combobox";
import { NameDialog, RetryBanner } from "../common/controls";
import { createCategory, lookupSource } from "../common/lookups";
import { refuseUnless } from "../errors";
import { collapseSpaces, sameName, titleCaseWords } from "../format";
import { useAction, useRemote } from "../hooks";
import type { Category } from "../types";
import { SavedValueManager } from "./SavedValueManager";

interface LookupFieldProps {
  label: string;
  kind: string;
  value: string;
  onValue(value: string): void;
  maxLength?: number;
  placeholder?: string;
  required?: boolean;
  /** A further button. */
  children?: ReactNode;
}

const MANAGE_LABELS: Record<string, string> = {
  manufacturer: "Manage manufacturers",
  strength: "Manage strengths",
  genericName: "Manage formulations",
  rackLocation: "Manage rack locations",
};

/** Free text, with the merchant's saved values as suggestions. */
export function PharmacyLookupField({
  kind,
  value,
  onValue,
  children,
  maxLength = 60,
  ...input
}: LookupFieldProps) {
  const source = lookupSource(kind);
  const [open, setOpen] = useState(false);
  const [managing, setManaging] = useState(false);
  const text = collapseSpaces(value);
  const list = useRemote(async () => (open ? source.list(text) : []), [open, text], 250);
  const saving = useAction((error) => friendlyErrorText(error, "Could not save value"));

  const suggestions = (list.value ?? []).filter(({ name }) => matchesSearch(text, [name]));
  const options: ComboOption[] = suggestions.map(({ name }) => ({
    key: `value ${name}`,
    label: name,
    pick: () => onValue(name),
  }));
  if (text && !suggestions.some(({ name }) => sameName(name, text))) {
    const add = async () => onValue((await source.add(text)).name);
    options.push({
      key: "add",
      label: saving.busy ? "Saving..." : `+ Add "${text}"`,
      isAction: true,
      pick: () => saving.run(add),
    });
  }
  if (kind !== "manufacturer")
    options.push({
      key: "manage",
      label: "Manage saved values",
      isAction: true,
      pick: () => setManaging(true),
    });

  function status() {
    if (list.loading) return "Loading suggestions...";
    if (!list.error) return suggestions.length === 0 && "No matches";
    return (
      <RetryBanner
        error={friendlyErrorText(list.error, "Could not load suggestions")}
        label="Try again"
        onRetry={list.reload}
      />
    );
  }

  return (
    <Combobox
      {...{ value, onValue, maxLength, open, options }}
      {...input}
      onOpen={setOpen}
      status={status()}
      error={saving.error}
    >
      {children}
      <IconButton
        variant="secondary"
        icon="bi-three-dots"
        tabIndex={-1}
        label={MANAGE_LABELS[kind] ?? `Manage saved ${kind}`}
        onClick={() => setManaging(true)}
      />
      {managing && (
        <SavedValueManager
          kind={kind}
          onChanged={(old, replacement) => old.name === value && onValue(replacement?.name ?? "")}
          onClose={() => setManaging(false)}
        />
      )}
    </Combobox>
  );
}

export function ManufacturerField({ value, onValue }: Pick<LookupFieldProps, "value" | "onValue">) {
  const [adding, setAdding] = useState(false);

  async function add(typed: string) {
    refuseUnless(typed.trim(), "Enter a manufacturer name up to 60 characters.");
    onValue((await lookupSource("manufacturer").add(collapseSpaces(typed))).name);
  }

  return (
    <PharmacyLookupField label="Manufacturer" kind="manufacturer" {...{ value, onValue }}>
      <IconButton
        variant="secondary"
        icon="plus"
        tabIndex={-1}
        label="Add Manufacturer"
        onClick={() => setAdding(true)}
      />
      {adding && (
        <NameDialog
          title="Add Manufacturer"
          label="Manufacturer name"
          onAdd={add}
          onClose={() => setAdding(false)}
        />
      )}
    </PharmacyLookupField>
  );
}

export function CategoryField({
  initial,
  value,
  onValue,
}: {
  initial: Category[];
  value: string;
  onValue(id: string): void;
}) {
  const [categories, setCategories] = useState(initial);
  const [dialog, setDialog] = useState<"add" | "manage">();
  const offered = categories.filter(({ id, status }) => status === "ACTIVE" || id === value);

  async function add(typed: string) {
    const name = collapseSpaces(typed);
    refuseUnless(name.length >= 2, "Enter a category name between 2 and 60 characters.");
    const existing = categories.find((category) => sameName(category.name, name));
    if (existing) return onValue(existing.id);
    const created = await createCategory(name, categories.length + 1);
    refuseUnless(created?.id, "Category could not be verified. Refresh categories before retrying.");
    setCategories([...categories, created]);
    onValue(created.id);
  }

  function replace(old: Category, replacement?: Category) {
    setCategories((all) =>
      all.flatMap((category) => (category.id === old.id ? (replacement ?? []) : category)),
    );
    if (!replacement && old.id === value) onValue("");
  }

  return (
    <div className="with-buttons bottom">
      <Field label="Category">
        <Select
          options={[
            { value: "", label: "Select category" },
            ...offered.map(({ id, name }) => ({ value: id, label: titleCaseWords(name) })),
          ]}
          {...{ value, onValue }}
        />
      </Field>
      <IconButton
        variant="secondary"
        icon="plus"
        tabIndex={-1}
        label="Add Category"
        onClick={() => setDialog("add")}
      />
      <IconButton
        variant="secondary"
        icon="bi-three-dots"
        tabIndex={-1}
        label="Manage Categories"
        onClick={() => setDialog("manage")}
      />
      {dialog === "add" && (
        <NameDialog
          title="Add Category"
          subtitle="Create a product category and select it for this item."
          label="Category name"
          onAdd={add}
          onClose={() => setDialog(undefined)}
        />
      )}
      {dialog === "manage" && (
        <SavedValueManager kind="category" onChanged={replace} onClose={() => setDialog(undefined)} />
      )}
    </div>
  );
}
