import type { Ref } from "react";
import type { CashCount, RegisterCloseSummary, RegisterSessionRecord } from "../commands/registers";
import { formatDateLabel, formatMoney, formatTimeLabel } from "../pricing";
import { PaperRows } from "../printing/Paper";
import { describeDifference, paymentBreakdown } from "./close-figures";

interface XReportProps {
  session: RegisterSessionRecord;
  summary: RegisterCloseSummary;
  count: CashCount;
  ref: Ref<HTMLElement>;
}

/** The figures of the closing screen, on receipt paper. */
export function XReport({ session, summary, count, ref }: XReportProps) {
  const { amount, word } = describeDifference(count.variance);
  return (
    <article ref={ref} className="paper" aria-label="X-Report">
      <header>
        <h2>X-Report</h2>
        <p>{session.registerName}</p>
      </header>
      <PaperRows
        rows={[
          ["Cashier", session.cashier],
          ["Open since", `${formatTimeLabel(session.openedAt)} ${formatDateLabel(session.openedAt)}`],
          ["Transactions", String(summary.transactionCount)],
        ]}
      />
      <PaperRows rows={paymentBreakdown(summary)} />
      <PaperRows
        rows={[
          ["Opening cash", formatMoney(session.openingCash)],
          ["Expected cash", formatMoney(count.expectedCash)],
          ["Counted cash amount", formatMoney(count.closingCash)],
          ["Difference", `${amount} ${word}`],
        ]}
      />
      {count.note && <footer>{count.note}</footer>}
    </article>
  );
}
