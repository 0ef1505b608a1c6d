import { roundMoney } from "./money";

// Formatters are slow to make, and a cart formats hundreds of amounts at each change.
const grouped = new Intl.NumberFormat("en-PK", { maximumFractionDigits: 2 });
const withPaisa = new Intl.NumberFormat("en-PK", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const dateLabel = new Intl.DateTimeFormat("en-US", {
  weekday: "short",
  month: "short",
  day: "numeric",
  year: "numeric",
});
const timeLabel = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

export function formatNumber(value: number): string {
  return grouped.format(value);
}

/** "1,250" for a whole number, else "1,250.50": money in a field, where "Rs" stands beside it. */
export function formatAmountText(value: unknown): string {
  return (Number.isInteger(value) ? grouped : withPaisa).format(roundMoney(value));
}

/** "Rs 1,250" for a whole number, else "Rs 1,250.50". */
export function formatMoney(value: unknown): string {
  return `Rs ${formatAmountText(value)}`;
}

export function formatDateLabel(date = new Date()): string {
  return Number.isNaN(date.getTime()) ? "" : dateLabel.format(date);
}

export function formatTimeLabel(date = new Date()): string {
  return Number.isNaN(date.getTime()) ? "" : timeLabel.format(date);
}

/** The date as YYYY-MM-DD, in this PC's time zone unless another is named. */
export function localDateKey(date = new Date(), timeZone?: string): string {
  if (!timeZone) {
    const parts = [date.getFullYear(), date.getMonth() + 1, date.getDate()];
    return parts.map((part) => String(part).padStart(2, "0")).join("-");
  }
  const format = new Intl.DateTimeFormat("en-US", {
    timeZone,
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
  });
  const part = Object.fromEntries(format.formatToParts(date).map(({ type, value }) => [type, value]));
  return `${part.year}-${part.month}-${part.day}`;
}

/** The shop's business date, by which batches expire. */
export function businessDateKey(date = new Date()): string {
  return localDateKey(date, "Asia/Karachi");
}
