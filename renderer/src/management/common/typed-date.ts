// Dates are typed as MM/DD/YYYY. A field's value is the ISO date once it is whole, and the typed text until then.
import { utcDay } from "../format";

export const INVALID_DATE = "Enter a valid date in MM/DD/YYYY format.";

export function isValidIsoDate(text: string): boolean {
  return /^\d{4}-\d{2}-\d{2}$/.test(text) && !text.startsWith("0000") && utcDay(`${text}T00:00:00Z`) === text;
}

export const isEmptyOrValidDate = (text: string) => text === "" || isValidIsoDate(text);

/** A filter's date; empty while it is being typed. */
export const wholeDate = (value: string) => (isValidIsoDate(value) ? value : "");

export const digitsOf = (text: string) => text.replace(/\D/g, "");

export const shownDate = (value: string) => value.replace(/^(\d{4})-(\d{2})-(\d{2})$/, "$2/$3/$1");

const isoDate = (digits: string) => `${digits.slice(4)}-${digits.slice(0, 2)}-${digits.slice(2, 4)}`;

/** Whether more digits can still make a real date of it. */
export function isPossibleDate(text: string): boolean {
  const digits = digitsOf(text);
  if (/[^\d/]/.test(text) || digits.length > 8) return false;
  if (digits.length === 8) return isValidIsoDate(isoDate(digits));
  if (digits.length < 2) return Number(digits) <= 1;
  const day = digits.length < 4 ? "01" : digits.slice(2, 4);
  return Number(digits.charAt(2)) <= 3 && isValidIsoDate(`2000-${digits.slice(0, 2)}-${day}`);
}

export function typedDateValue(text: string): string {
  const digits = digitsOf(text).slice(0, 8);
  if (isValidIsoDate(isoDate(digits))) return isoDate(digits);
  return [digits.slice(0, 2), digits.slice(2, 4), digits.slice(4)].filter(Boolean).join("/");
}

/** The place in `text` just behind its first `count` digits. */
export function caretAfterDigits(text: string, count: number): number {
  return new RegExp(`^(\\D*\\d){0,${count}}`).exec(text)?.[0].length ?? 0;
}
