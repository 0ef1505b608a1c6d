import { createHash } from "node:crypto";

const DAY_MS = 86_400_000;
const STORE_UTC_OFFSET_MS = 5 * 3_600_000;

export const now = () => new Date().toISOString();

/** The store's calendar day, `days` from today. */
export const businessDate = (days = 0) =>
  new Date(Date.now() + STORE_UTC_OFFSET_MS + days * DAY_MS).toISOString().slice(0, 10);

export const money = (amount: number) => amount.toFixed(2);

/** An amount, given as a number or a money text, in hundredths. */
export const minorUnits = (amount: number | string) => Math.round(Number(amount) * 100);

export const minorMoney = (hundredths: number) => money(hundredths / 100);

export const sha256 = (text: string) => createHash("sha256").update(text).digest("hex");

/** A UUID that is always the same for the same words, so that sample data keeps its ids. */
export function stableId(...words: string[]) {
  const hex = sha256(words.join("\n"));
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-4${hex.slice(13, 16)}-8${hex.slice(17, 20)}-${hex.slice(20, 32)}`;
}
