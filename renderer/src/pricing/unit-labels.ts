import type { CartLine, StockUnitConfig } from "./types";

export function shortUnitLabel(label: string): string {
  if (/^sealed\s+pack$/i.test(label)) return "Pack";
  return /^sealed\s+bottle$/i.test(label) ? "Bottle" : label;
}

export function configBaseLabel(config: StockUnitConfig | undefined): string {
  return shortUnitLabel(config?.units?.find((unit) => unit.code === config.baseUnit)?.label ?? "");
}

export function baseUnitLabel(line: CartLine): string {
  return configBaseLabel(line.stockUnitSnapshot ?? line.retailPackagingSnapshot);
}

/** "2 Pack + 3 Tablet (23 Tablet)"; empty for a line without units. */
export function unitSelectionText(line: CartLine): string {
  const snapshot = line.stockUnitSnapshot ?? line.retailPackagingSnapshot;
  if (!snapshot?.selections?.length || !snapshot.units?.length) return "";
  const { selections, baseUnit, baseQuantity } = snapshot;
  const chosen = selections.map((unit) => `${unit.quantity} ${shortUnitLabel(unit.label)}`).join(" + ");
  if (selections.length === 1 && selections[0].code === baseUnit) return chosen;
  return `${chosen} (${baseQuantity} ${configBaseLabel(snapshot) || baseUnit})`;
}

/** "Rs 10 / tablet", or the text alone when there is no unit. */
export function perUnit(text: string, unitLabel: string): string {
  return unitLabel ? `${text} / ${unitLabel}` : text;
}
