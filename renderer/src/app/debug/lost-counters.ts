import type { HoldingCounter, LicensedSale } from "../../commands/sync";
import { formatDateLabel, formatMoney, formatTimeLabel } from "../../pricing/format";

const HOUR_MS = 3_600_000;

const atText = (at: Date) => `${formatDateLabel(at)} ${formatTimeLabel(at)}`;

export function counterName({ nodeId }: HoldingCounter): string {
  return `Counter ${nodeId}`;
}

function heardText(heardAt: number | null): string {
  if (heardAt === null) return "never heard from here";
  const at = new Date(heardAt);
  return `last heard ${atText(at)}`;
}

/** How the counter looks from here, and whether its sales can be settled. */
export function describeWatch(counter: HoldingCounter): string {
  if (counter.isThisCounter) return "This counter. It uploads its own sales.";
  const silent = `Silent for ${Math.floor(counter.silentMs / HOUR_MS)} h as watched from here, ${heardText(counter.heardAt)}.`;
  if (counter.lost) return `${silent} Its sales can be settled.`;
  return `${silent} Its sales can be settled once it has been silent for a day and sold nothing since it was last heard.`;
}

export function soldAtText({ soldAt }: LicensedSale): string {
  const at = new Date(`${soldAt.replace(" ", "T")}Z`);
  return Number.isNaN(at.getTime()) ? soldAt : atText(at);
}

export function totalOf(sales: LicensedSale[]): string {
  return formatMoney(sales.reduce((total, { amount }) => total + amount, 0));
}

export function settledText(count: number, counter: HoldingCounter): string {
  return `${count} sale(s) of ${counterName(counter)} settled, NOT synced; stock refreshes resume.`;
}
