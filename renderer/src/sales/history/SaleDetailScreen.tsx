import { useState } from "react";
import { readReceiptBranding } from "../../commands/catalog";
import type { LocalSale, SaleLine } from "../../commands/sales";
import { formatMoney, isUnitPriced, lineDisplayName, roundMoney, unitSelectionText } from "../../pricing";
import { showScreen } from "../../state/navigation";
import { showReceipt } from "../../state/sales-history";
import { requestManualRefresh } from "../../state/sync-scheduler";
import {
  Button,
  Card,
  Figure,
  Figures,
  Metric,
  Metrics,
  numeric,
  Screen,
  ScreenHeader,
  StatusBanner,
  Table,
  useShortcuts,
} from "../../ui";
import { FiscalStatusSection, useFiscalLines } from "../fiscal/FiscalStatusSection";
import { lineAmountText, receiptText } from "../receipt/receipt-content";
import { saveReceipt } from "../receipt/receipt-export";
import { SyncStateBadge, usePharmacyMode } from "../sale-labels";
import { needsRefundLedger, refundedAmount } from "./history-view";
import { useRefundDialog } from "./sale-actions";

export function SaleDetailScreen({ sale }: { sale: LocalSale }) {
  const pharmacy = usePharmacyMode();
  const fiscalLines = useFiscalLines(sale.saleId);
  const { openRefund, refundDialog } = useRefundDialog();
  const [saved, setSaved] = useState("");

  const ledgerRequired = sale.items.some(needsRefundLedger);
  const returned = refundedAmount(sale);
  const net = Math.max(0, roundMoney(sale.totals.grandTotal - returned));
  const totalLabel = returned > 0 ? "Net total" : "Total";

  const back = () => showScreen("sales-history");
  const reprint = () => showReceipt(sale);
  const save = async () =>
    setSaved(saveReceipt(sale.receiptNo, receiptText(sale, await readReceiptBranding(), fiscalLines)));
  useShortcuts({ Escape: back, "Ctrl+P": reprint });

  return (
    <Screen
      shortcuts={[
        { keys: "Esc", label: "Back", run: back },
        { keys: "F5", label: "Refresh", run: requestManualRefresh },
        { keys: "Ctrl + P", label: "Reprint", run: reprint },
      ]}
    >
      <ScreenHeader
        title="Sale Detail"
        subtitle={[sale.receiptNo, sale.completedAt.toLocaleString("en-PK"), sale.counter].join(" • ")}
        before={
          <Button icon="back" onClick={back}>
            Back to Sales History
          </Button>
        }
      >
        <SyncStateBadge state={sale.syncState} />
      </ScreenHeader>
      <Metrics>
        <Metric icon="bi-person-badge" label="Cashier" value={sale.cashier} />
        <Metric icon="user" label="Customer" value={sale.customerName} />
        <Metric icon="bi-wallet2" label="Payment" value={sale.paymentMethod} />
        <Metric
          icon="calculator"
          tone="success"
          label={ledgerRequired ? "Original total (refund ledger required)" : totalLabel}
          value={formatMoney(ledgerRequired ? sale.totals.grandTotal : net)}
        />
      </Metrics>
      <StatusBanner message={saved} onDismiss={() => setSaved("")} />
      <div className="split">
        <Card flush>
          <Table label="Items" columns={[{ label: "Qty", width: 70 }, "Item", numeric("Amount")]}>
            {sale.items.map((line) => (
              <SoldLine key={line.productId} line={line} pharmacy={pharmacy} />
            ))}
          </Table>
          <footer className="dialog-footer">
            <Button icon="print" onClick={reprint}>
              Reprint Receipt
            </Button>
            <Button icon="file" onClick={save}>
              Save PDF
            </Button>
            <Button
              variant="primary"
              icon="refund"
              disabled={!sale.refundable}
              onClick={() => openRefund(sale)}
            >
              Refund / Return
            </Button>
          </footer>
        </Card>
        <Card>
          <Totals sale={sale} returned={returned} net={net} ledgerRequired={ledgerRequired} />
          <FiscalStatusSection lines={fiscalLines} />
        </Card>
      </div>
      {refundDialog}
    </Screen>
  );
}

function SoldLine({ line, pharmacy }: { line: SaleLine; pharmacy: boolean }) {
  const returned = line.refundedQuantity ?? 0;
  const remaining = Math.max(0, line.quantity - returned);
  const facts = [
    line.sku && `SKU: ${line.sku}`,
    returned > 0 && `sold ${line.quantity} • returned ${returned}`,
  ];
  const packAmount = returned > 0 ? "See original receipt / refund ledger" : lineAmountText(line);
  return (
    <tr>
      <td>
        <strong>{remaining}</strong>
      </td>
      <td>
        <strong>{lineDisplayName(line, pharmacy)}</strong>
        <small>{facts.filter(Boolean).join(" • ")}</small>
        <small>{unitSelectionText(line)}</small>
      </td>
      <td className="numeric">
        {isUnitPriced(line) ? packAmount : formatMoney(roundMoney(remaining * line.unitPrice))}
      </td>
    </tr>
  );
}

function Totals(props: { sale: LocalSale; returned: number; net: number; ledgerRequired: boolean }) {
  const { sale, returned, net, ledgerRequired } = props;
  const { totals, paymentMethod } = sale;
  return (
    <Figures>
      <Figure label="Subtotal">{formatMoney(totals.subtotal)}</Figure>
      <Figure label="Discount">{formatMoney(totals.discountTotal)}</Figure>
      <Figure label="Tax">{formatMoney(totals.taxAmount)}</Figure>
      <Figure label="Original total" total>
        {formatMoney(totals.grandTotal)}
      </Figure>
      {ledgerRequired && <Figure label="Returned">Original allocation unavailable</Figure>}
      {!ledgerRequired && returned > 0 && (
        <>
          <Figure label="Returned">- {formatMoney(returned)}</Figure>
          <Figure label="Net total" total>
            {formatMoney(net)}
          </Figure>
        </>
      )}
      {paymentMethod === "CASH" && <Figure label="Cash received">{formatMoney(sale.cashReceived)}</Figure>}
      {paymentMethod === "CASH" && <Figure label="Change">{formatMoney(sale.change)}</Figure>}
      {paymentMethod === "CREDIT" && (
        <Figure label="Credit receivable">
          {ledgerRequired ? "Review refund ledger" : formatMoney(net)}
        </Figure>
      )}
    </Figures>
  );
}
