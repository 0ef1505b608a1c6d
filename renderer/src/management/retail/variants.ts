import { refuseUnless } from "../errors";
import { type RetailDefinitions, type RetailDraft, replaceRow, type VariantRow } from "./draft";

export const MAX_VARIANTS = 100;
export const MAX_ATTRIBUTES = 3;

/** One line of the variant dialog: an attribute and the variant's value of it. */
export interface OptionSlot {
  attributeId: string;
  valueId: string;
}

export const EMPTY_SLOT: OptionSlot = { attributeId: "", valueId: "" };

export const combinationOf = (row: VariantRow, attributeIds: string[]) =>
  JSON.stringify(attributeIds.map((id) => row.options[id] ?? ""));

export function valueName({ attributes }: RetailDefinitions, attributeId: string, valueId: string): string {
  return attributes.find(({ id }) => id === attributeId)?.values.find(({ id }) => id === valueId)?.name ?? "";
}

export function variantLabel(row: VariantRow, draft: RetailDraft, definitions: RetailDefinitions): string {
  const names = draft.attributeIds.map((id) => valueName(definitions, id, row.options[id]));
  return names.filter(Boolean).join(" · ") || "Single product";
}

/** The changes to the draft when the variant dialog is done; throws what is wrong with the variant. */
export function applyVariant(
  draft: RetailDraft,
  edited: VariantRow,
  slots: OptionSlot[],
): Partial<RetailDraft> {
  if (slots.length === 0) return replaceRow(draft, edited);
  const options = Object.fromEntries(slots.map(({ attributeId, valueId }) => [attributeId, valueId]));
  const chosenIds = Object.keys(options);
  const isComplete = slots.every(({ attributeId, valueId }) => attributeId && valueId);
  refuseUnless(isComplete && chosenIds.length === slots.length, "Choose each variant attribute and value.");

  const row = { ...edited, options };
  const others = draft.rows.filter(({ key }) => key !== row.key);
  refuseUnless(
    others.every((other) => combinationOf(other, chosenIds) !== combinationOf(row, chosenIds)),
    "This variant already exists. Choose a different combination.",
  );

  const isSameSet = chosenIds.toSorted().join() === draft.attributeIds.toSorted().join();
  const attributeIds = isSameSet ? draft.attributeIds : slots.map(({ attributeId }) => attributeId);
  const isDescribed = (other: VariantRow) => other.saved || Object.values(other.options).some(Boolean);
  const rows =
    others.length < draft.rows.length ? replaceRow(draft, row).rows : [...others.filter(isDescribed), row];
  const rekeyed = (each: VariantRow) => ({
    ...each,
    options: Object.fromEntries(attributeIds.map((id) => [id, each.options[id] ?? ""])),
  });
  return { attributeIds, rows: rows.map(rekeyed) };
}

export function removeVariant(
  draft: RetailDraft,
  { key, saved, quantity }: VariantRow,
): Partial<RetailDraft> {
  refuseUnless(draft.rows.length > 1, "Keep at least one variant.");
  refuseUnless(
    !saved || quantity <= 0,
    "This variant has stock. Set Active to No to stop selling it. Its stock and history will be kept.",
  );
  return {
    rows: draft.rows.filter((row) => row.key !== key),
    removed: saved ? [...draft.removed, { id: saved.id, updatedAt: saved.updatedAt }] : draft.removed,
  };
}
