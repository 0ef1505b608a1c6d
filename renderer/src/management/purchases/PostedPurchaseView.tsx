import { useState } from "react";
import { createPortal } from "react-dom";
import {
  Badge,
  Button,
  Card,
  Figure,
  Figures,
  Metric,
  Metrics,
  numeric,
  ScreenHeader,
  StatusBanner,
  Table,
} from "../../ui";
import { FormSection } from "../common/controls";
import { formatAmount, formatDay, utcDay } from "../format";
import type { Receipt } from "../types";
import { ReceiptCorrectionDialog } from "./ReceiptCorrectionDialog";
import { baseNameOf, lineTotal, packagesOf, purchaseTotals, rateOf, unitNameOf } from "./receiving";
import { dateKey, dateLabel, type ReceivingMode } from "./receiving-mode";
import type { PostedPurchase } from "./use-receiving";

interface PostedProps {
  posted: PostedPurchase;
  mode: ReceivingMode;
}

const day = (date: string) => formatDay(date && `${date}T12:00`, "—");

function withCorrections({ draft }: PostedPurchase, receipt: Receipt, mode: ReceivingMode): PostedPurchase {
  const unmatched = [...(receipt.items ?? [])];
  const lines = draft.lines.map((line) => {
    const index = unmatched.findIndex(
      ({ productId, quantity }) => productId === line.productId && quantity === line.quantity,
    );
    const [item] = index < 0 ? [] : unmatched.splice(index, 1);
    return item ? { ...line, batchNo: item.batchNo ?? "", date: utcDay(item[dateKey(mode)]) } : line;
  });
  return {
    receipt,
    draft: {
      ...draft,
      lines,
      invoiceNumber: receipt.invoiceNumber ?? "",
      invoiceDate: utcDay(receipt.invoiceDate),
    },
  };
}

export function PostedPurchaseView({
  posted,
  mode,
  status,
  say,
  onChange,
}: PostedProps & { status: string; say(status: string): void; onChange(posted?: PostedPurchase): void }) {
  const { receipt, draft } = posted;
  const [correcting, setCorrecting] = useState(false);
  const { subtotal, paid, balance } = purchaseTotals(draft);

  function corrected(reply: Receipt) {
    onChange(withCorrections(posted, reply, mode));
    setCorrecting(false);
    say("Purchase corrections saved.");
  }

  return (
    <>
      <ScreenHeader
        title={
          <>
            {`Purchase ${receipt.receiveNumber}`} <Badge tone="success">Posted</Badge>
          </>
        }
      >
        <Button icon="bi-pencil" onClick={() => setCorrecting(true)}>
          Edit Purchase
        </Button>
        <Button icon="print" onClick={() => window.print()}>
          Print receipt
        </Button>
        <Button variant="primary" icon="plus" onClick={() => onChange()}>
          New Purchase
        </Button>
      </ScreenHeader>
      <StatusBanner message={status} />
      <Metrics>
        <Metric label="Supplier" value={receipt.vendorName} />
        <Metric label="Supplier invoice" value={draft.invoiceNumber || "—"} />
        <Metric label="Invoice date" value={day(draft.invoiceDate)} />
        <Metric label="Received date" value={day(draft.receivedAt)} />
      </Metrics>
      <div className="split narrow-side">
        <Card flush>
          <Table
            columns={[
              "Product",
              "Unit",
              "Batch",
              dateLabel(mode),
              numeric("Quantity"),
              numeric("Rate (Rs)"),
              numeric("Total (Rs)"),
            ]}
          >
            {draft.lines.map((line) => (
              <tr key={line.lineId}>
                <td>
                  <strong>{line.name}</strong>
                </td>
                <td>{unitNameOf(line)}</td>
                <td>{line.batchNo || "—"}</td>
                <td>{day(line.date)}</td>
                <td className="numeric">{packagesOf(line)}</td>
                <td className="numeric">{formatAmount(rateOf(line))}</td>
                <td className="numeric">{formatAmount(lineTotal(line))}</td>
              </tr>
            ))}
          </Table>
        </Card>
        <Card>
          <Figures>
            <Figure label="Paid">{`Rs ${formatAmount(paid)}`}</Figure>
            <Figure label="Outstanding">{`Rs ${formatAmount(balance)}`}</Figure>
            <Figure label="Due date">{day(balance > 0 ? draft.dueDate : "")}</Figure>
            <Figure total label="Grand total">{`Rs ${formatAmount(subtotal)}`}</Figure>
          </Figures>
          <FormSection title="Stock impact">
            {draft.lines.map((line) => (
              <Figure key={line.lineId} label={line.name}>{`+${line.quantity} ${baseNameOf(line)}`}</Figure>
            ))}
          </FormSection>
        </Card>
      </div>
      {createPortal(<PrintedPurchase {...{ posted, mode }} />, document.body)}
      {correcting && (
        <ReceiptCorrectionDialog
          receiptId={receipt.id}
          onClose={() => setCorrecting(false)}
          onSaved={corrected}
        />
      )}
    </>
  );
}

function PrintedPurchase({ posted: { receipt, draft }, mode }: PostedProps) {
  const { subtotal, paid, balance } = purchaseTotals(draft);
  return (
    <article className="printed-purchase">
      <h1>{`Purchase ${receipt.receiveNumber}`}</h1>
      <p>{`Supplier: ${receipt.vendorName || "—"}`}</p>
      <p>{`Supplier invoice: ${draft.invoiceNumber || "—"}`}</p>
      <p>{`Invoice date: ${day(draft.invoiceDate)}`}</p>
      <p>{`Received date: ${day(draft.receivedAt)}`}</p>
      {draft.lines.map((line) => (
        <section key={line.lineId}>
          <b>{line.name}</b>
          <p>{`Batch: ${line.batchNo || "—"} ${dateLabel(mode)}: ${day(line.date)}`}</p>
          <p>{`${packagesOf(line)} ${unitNameOf(line)} × Rs ${formatAmount(rateOf(line))}`}</p>
          <p>{`Total: Rs ${formatAmount(lineTotal(line))}`}</p>
        </section>
      ))}
      <section>
        <b>{`Grand total: Rs ${formatAmount(subtotal)}`}</b>
        <p>{`Paid: Rs ${formatAmount(paid)}`}</p>
        <p>{`Outstanding: Rs ${formatAmount(balance)}`}</p>
        {balance > 0 && <p>{`Due date: ${day(draft.dueDate)}`}</p>}
      </section>
    </article>
  );
}
