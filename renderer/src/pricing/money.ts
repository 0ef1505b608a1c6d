import type { MoneyText } from "./types";

/** The most digits of whole rupees that an amount may have: money is kept up to 9,999,999,999.99. */
export const AMOUNT_WHOLE_DIGITS = 10;

const MONEY_TEXT = new RegExp(`^\\d{1,${AMOUNT_WHOLE_DIGITS}}\\.\\d{2}$`);

export function isMoneyText(value: unknown): value is MoneyText {
  return typeof value === "string" && MONEY_TEXT.test(value);
}

export function moneyTextToMinor(text: unknown): bigint {
  if (!isMoneyText(text)) throw new Error("Sync and review product pricing before continuing.");
  return BigInt(text.replace(".", ""));
}

export function minorToMoneyText(minor: bigint): MoneyText {
  return `${minor / 100n}.${String(minor % 100n).padStart(2, "0")}`;
}

/** Rupees as whole paisa, halves rounded up. */
export function toPaisa(value: number | string): number {
  return Math.round(Number(value) * 100);
}

/** `toPaisa` for exact arithmetic. A percentage becomes hundredths of a percent. */
export function toMinor(value: number | string): bigint {
  return BigInt(toPaisa(value));
}

export function divRoundHalfUp(a: bigint, b: bigint): bigint {
  return b === 0n ? 0n : (a + b / 2n) / b;
}

export function sumMinor(amounts: bigint[]): bigint {
  return amounts.reduce((total, amount) => total + amount, 0n);
}

export function roundMoney(value: unknown): number {
  return Math.round((Number(value) || 0) * 100) / 100 || 0;
}

/** A finite amount of at least zero with at most two decimals. */
export function isExactPrice(price: unknown): price is number {
  return (
    typeof price === "number" && price >= 0 && Math.abs(price * 100 - Math.round(price * 100)) < 0.000001
  );
}
