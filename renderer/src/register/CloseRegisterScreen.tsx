import "./register.css";
import { useCallback, useEffect, useRef, useState } from "react";
import { debugRecord } from "../bridge/debug-log";
import { plural } from "../bridge/values";
import {
  type RegisterCloseSummary,
  type RegisterSessionRecord,
  readRegisterCloseSummary,
} from "../commands/registers";
import { formatDateLabel, formatMoney, formatTimeLabel, roundMoney } from "../pricing";
import { printReceipt } from "../printing/print";
import { showScreen } from "../state/navigation";
import { closeRegister } from "../state/session";
import { requestManualRefresh } from "../state/sync-scheduler";
import {
  Badge,
  Button,
  Card,
  Field,
  Figure,
  Metric,
  Metrics,
  Note,
  numeric,
  Screen,
  ScreenHeader,
  StatusBanner,
  Table,
  TextArea,
  useScreenRefresh,
  useShortcuts,
} from "../ui";
import { AmountInput } from "./AmountInput";
import { describeDifference, paymentBreakdown, UNKNOWN_AMOUNT } from "./close-figures";
import { XReport } from "./XReport";

function useCloseSummary(session: RegisterSessionRecord) {
  const [loaded, setLoaded] = useState<{ summary?: RegisterCloseSummary; loadError?: unknown }>({});
  const load = useCallback(() => {
    readRegisterCloseSummary(session).then(
      (summary) => setLoaded({ summary }),
      (error) => {
        debugRecord("refresh.register.error", { error });
        setLoaded({ loadError: error });
      },
    );
  }, [session]);
  useEffect(load, [load]);
  useScreenRefresh(load);
  return loaded;
}

export function CloseRegisterScreen({ session }: { session: RegisterSessionRecord }) {
  const { summary, loadError } = useCloseSummary(session);
  const [typed, setTyped] = useState<{ amount: number; against: number }>();
  const [note, setNote] = useState("");
  const [status, setStatus] = useState("Register close will be saved locally and synced when online.");
  const [error, setError] = useState<unknown>();
  const [closing, setClosing] = useState(false);
  const report = useRef<HTMLElement>(null);

  // The count starts at what is expected, and starts over when that changes.
  const expectedCash = roundMoney(summary?.expectedCash);
  const closingCash = typed?.against === expectedCash ? typed.amount : expectedCash;
  const count = { closingCash, expectedCash, variance: roundMoney(closingCash - expectedCash), note };
  const blocked = !summary || closing;
  const back = () => showScreen("counter");

  async function close() {
    if (blocked) return;
    setClosing(true);
    await closeRegister(session, count).catch(setError);
    setClosing(false);
  }

  async function print() {
    if (!report.current) return;
    await printReceipt(report.current).then(() => setStatus("X-Report print queued locally."), setError);
  }

  useShortcuts({ Escape: back, "Ctrl+P": print, Enter: close });

  return (
    <Screen
      shortcuts={[
        { keys: "Esc", label: "Back", run: back },
        { keys: "F5", label: "Refresh", run: requestManualRefresh },
        { keys: "Ctrl + P", label: "Print Report", run: print, disabled: !summary },
        { keys: "Enter", label: "Close Register", run: close, disabled: blocked },
      ]}
    >
      <ScreenHeader
        title="Close Register"
        subtitle={`Review shift totals before closing ${session.registerName}.`}
      >
        <Badge tone="info" icon="clock">
          {`Open since ${formatTimeLabel(session.openedAt)} · ${formatDateLabel(session.openedAt)}`}
        </Badge>
      </ScreenHeader>
      <StatusBanner variant="danger" message={error || loadError} />
      <ShiftMetrics openingCash={session.openingCash} summary={summary} />
      <div className="split close-register">
        <Card flush title="Payment breakdown" icon="bi-bar-chart">
          <Table className="payment-breakdown" columns={["Payment method", numeric("Amount")]}>
            {paymentBreakdown(summary).map(([label, amount]) => (
              <tr key={label}>
                <td>{label}</td>
                <td className="numeric">{amount}</td>
              </tr>
            ))}
          </Table>
        </Card>
        <Card title="Cash count" icon="bi-cash-stack">
          <Field label="Counted cash amount">
            <AmountInput
              key={summary ? "loaded" : "waiting"}
              autoFocus
              aria-label="Counted cash amount"
              disabled={!summary}
              value={closingCash}
              onValue={(amount) => setTyped({ amount, against: expectedCash })}
            />
          </Field>
          <Difference amount={count.variance} />
          <Field label="Note (optional)">
            <TextArea
              placeholder="Closing note, cash difference reason, or handover detail..."
              value={note}
              onValue={setNote}
            />
          </Field>
          <Note icon="cloud" detail="Closing report can still be printed while offline.">
            {status}
          </Note>
        </Card>
      </div>
      <div className="register-actions">
        <Button className="push" size="large" icon="print" disabled={!summary} onClick={print}>
          Print
        </Button>
        <small>Closing locks this session from new sales.</small>
        <Button size="large" onClick={back}>
          Cancel
        </Button>
        <Button variant="primary" size="large" icon="lock" keyHint="Enter" disabled={blocked} onClick={close}>
          Close Register
        </Button>
      </div>
      <div hidden>
        {summary && <XReport ref={report} session={session} summary={summary} count={count} />}
      </div>
    </Screen>
  );
}

function ShiftMetrics({ openingCash, summary }: { openingCash: number; summary?: RegisterCloseSummary }) {
  const money = (amount?: number) =>
    amount === undefined ? UNKNOWN_AMOUNT : formatMoney(roundMoney(amount));
  const transactions = plural(summary?.transactionCount ?? 0, "completed transaction");
  return (
    <Metrics>
      <Metric
        icon="bi-wallet2"
        label="Opening cash"
        value={money(openingCash)}
        detail="Starting cash in register"
      />
      <Metric
        icon="bi-cash-stack"
        label="Cash sales"
        value={money(summary?.cashSales)}
        detail={transactions}
      />
      <Metric
        icon="refund"
        tone="danger"
        label="Refunds"
        value={money(summary?.refunds)}
        detail="Total refunds / returns"
      />
      <Metric
        icon="calculator"
        tone="success"
        label="Expected cash"
        value={money(summary?.expectedCash)}
        detail="Opening + Cash sales - Refunds"
      />
    </Metrics>
  );
}

function Difference({ amount }: { amount: number }) {
  const difference = describeDifference(amount);
  return (
    <Figure label="Difference">
      {difference.amount}
      <Badge tone={amount < 0 ? "danger" : amount > 0 ? "warning" : "neutral"}>{difference.word}</Badge>
    </Figure>
  );
}
