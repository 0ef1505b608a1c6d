import { numberOrZero } from "../bridge/values";
import { formatMoney } from "../pricing";
import type { CloudMoney, UnitLevel } from "./types";

const twoDecimals = new Intl.NumberFormat("en-PK", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const shortDate = new Intl.DateTimeFormat("en-PK", { day: "2-digit", month: "short", year: "numeric" });

export const formatAmount = (amount: CloudMoney) => twoDecimals.format(numberOrZero(amount));

export const rupees = (amount: CloudMoney | null | undefined) => formatMoney(numberOrZero(amount));

export function formatDay(time: string | null | undefined, otherwise = "-"): string {
  const date = new Date(time ?? Number.NaN);
  return Number.isNaN(date.getTime()) ? otherwise : shortDate.format(date);
}

/** The UTC calendar date of a time, as YYYY-MM-DD; empty without one. */
export function utcDay(time: string | Date | null | undefined): string {
  const date = new Date(time ?? Number.NaN);
  return Number.isNaN(date.getTime()) ? "" : date.toISOString().slice(0, 10);
}

/** Whether a YYYY-MM-DD day lies in the range. An empty end is open; an empty day lies in no real range. */
export function isWithinDays(day: string, from: string, to: string): boolean {
  return (!from && !to) || (day !== "" && day >= from && (!to || day <= to));
}

export const collapseSpaces = (text: string) => text.replace(/\s+/g, " ").trim();

export const sameName = (a: string, b: string) =>
  collapseSpaces(a).toLowerCase() === collapseSpaces(b).toLowerCase();

/** "TABLET" as "Tablet". */
export const capitalize = (word: string) => word.charAt(0).toUpperCase() + word.slice(1).toLowerCase();

/** For display only. */
export const titleCaseWords = (text: string) =>
  text.replace(/(^|\s)\p{Ll}/gu, (start) => start.toUpperCase());

/** "PURCHASE_RETURN" as "Purchase Return". */
export const codeAsWords = (code: string) => code.split("_").map(capitalize).join(" ");

export const unitLabel = (unit: UnitLevel | undefined) => unit?.label ?? capitalize(unit?.code ?? "Unit");

export const joinPresent = (parts: unknown[], separator: string) => parts.filter(Boolean).join(separator);

/** "21-40 of 93". */
export function rowRange(page: number, size: number, total: number): string {
  return `${Math.min((page - 1) * size + 1, total)}-${Math.min(page * size, total)} of ${total}`;
}
