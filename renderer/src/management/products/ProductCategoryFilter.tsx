import { useState } from "react";
import { matchesSearch } from "../../bridge/values";
import { Tabs } from "../../ui";
import { Combobox } from "../common/Combobox";
import type { Category } from "../types";

const MOST_AS_BUTTONS = 6;

/** A few categories are a row of buttons; any number can be searched. */
export function ProductCategoryFilter({
  categories,
  value,
  onValue,
}: {
  categories: Category[];
  value: string;
  onValue(id: string): void;
}) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const all = [{ id: "", name: "All Categories" }, ...categories];
  const matching = all.filter(({ name }) => matchesSearch(search, [name]));
  return (
    <>
      {categories.length > MOST_AS_BUTTONS ? (
        <span className="muted push">{`${categories.length} categories`}</span>
      ) : (
        <Tabs
          className="push wide-only"
          label="Categories"
          choices={all.map(({ id, name }) => ({ value: id, label: name }))}
          {...{ value, onValue }}
        />
      )}
      <Combobox
        icon="bi-tags"
        aria-label={open ? "Search categories" : "Filter products by category"}
        placeholder="Type category name…"
        value={open ? search : (all.find(({ id }) => id === value)?.name ?? "")}
        onValue={setSearch}
        open={open}
        onOpen={(isOpen) => {
          setOpen(isOpen);
          if (!isOpen) setSearch("");
        }}
        status={matching.length === 0 && "No matching categories."}
        options={matching.map(({ id, name }) => ({
          key: id,
          label: id === value ? `✓ ${name}` : name,
          pick: () => onValue(id),
        }))}
      />
    </>
  );
}
