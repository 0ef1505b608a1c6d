import type { RegisterCloseSummary } from "../commands/registers";
import { formatMoney } from "../pricing";

/** Stands in for an amount that is not known yet, so that nobody takes it for zero. */
export const UNKNOWN_AMOUNT = "—";

export function paymentBreakdown(summary?: RegisterCloseSummary): [label: string, amount: string][] {
  const amount = (key: keyof RegisterCloseSummary, sign = "") =>
    summary ? sign + formatMoney(summary[key]) : UNKNOWN_AMOUNT;
  return [
    ["Cash sales", amount("cashSales")],
    ["Card sales", amount("cardSales")],
    ["EasyPaisa", amount("easypaisaSales")],
    ["Credit sales", amount("creditSales")],
    ["Refunds / returns", amount("refunds", "- ")],
    ["Discounts", amount("discounts")],
    ["Total sales", amount("totalSales")],
  ];
}

export function describeDifference(difference: number): { amount: string; word: "Short" | "Over" } {
  const short = difference < 0;
  return {
    amount: `${short ? "-" : "+"}${formatMoney(Math.abs(difference))}`,
    word: short ? "Short" : "Over",
  };
}
