import type { ReactNode } from "react";
import { numberOrZero, sum } from "../../bridge/values";
import { Badge, Card, Figure, Figures, LoadingState } from "../../ui";
import { FormSection } from "../common/controls";
import { formatDay, rupees } from "../format";
import type { CloudMoney, Receipt, Vendor, VendorReturn } from "../types";
import { isLateReceiving } from "./vendor-activity";

interface VendorActivityProps {
  vendor?: Vendor;
  receipts: Receipt[];
  returns: VendorReturn[];
  loading: boolean;
  /** The filters. */
  children: ReactNode;
}

const wholeRupees = (amount: CloudMoney) => rupees(Math.round(numberOrZero(amount)));

export function VendorActivity({ vendor, receipts, returns, loading, children }: VendorActivityProps) {
  const purchased = (
    <Badge tone="info">{`Purchased Products ${sum(receipts, ({ itemCount }) => itemCount)}`}</Badge>
  );
  return (
    <Card title="Vendor Purchase Activity" icon="bi-activity" className="fixed">
      <div className="row bottom">
        <p className="muted push">
          {vendor ? `Receiving and returns for ${vendor.name}` : "Select a vendor to review purchases."}
        </p>
        {children}
      </div>
      <div className="split">
        <FormSection
          title="Received Purchases"
          note="Latest stock received from the selected vendor."
          actions={purchased}
        >
          {loading && <LoadingState title="Loading purchase activity..." />}
          {!loading && receipts.length === 0 && (
            <p className="muted">No purchase receiving found for this vendor/date range.</p>
          )}
          {receipts.map((receipt) => (
            <div key={receipt.id} className="record">
              <div>
                <strong>{receipt.receiveNumber}</strong>
                <small>{`${receipt.invoiceNumber || "No invoice"} / received ${formatDay(receipt.receivedAt)}`}</small>
              </div>
              <div className="row push">
                {receipt.items
                  ?.slice(0, 4)
                  .map((line) => <Badge key={line.id}>{`${line.productName} x${line.quantity}`}</Badge>) ?? (
                  <Badge>{`${receipt.itemCount} product lines`}</Badge>
                )}
              </div>
              {isLateReceiving(receipt, vendor?.leadTimeDays) && <Badge tone="warning">Late delivery</Badge>}
              <strong>{wholeRupees(receipt.subtotalCost)}</strong>
            </div>
          ))}
        </FormSection>
        <FormSection title="Returns to Vendor">
          <Figures>
            <Figure label="Receivings">{receipts.length}</Figure>
            <Figure label="Returns">{returns.length}</Figure>
            <Figure label="Returned Lines">{sum(returns, ({ itemCount }) => itemCount)}</Figure>
          </Figures>
          {returns.length === 0 && <p className="muted">No returns found for this vendor/date range.</p>}
          {returns.map((record) => (
            <div key={record.id} className="record">
              <div className="push">
                <strong>{record.returnNumber}</strong>
                <small>{`${record.reason} / ${formatDay(record.returnedAt)}`}</small>
              </div>
              <small>{`${record.itemCount} lines`}</small>
              <strong>{wholeRupees(record.subtotalCost)}</strong>
            </div>
          ))}
        </FormSection>
      </div>
    </Card>
  );
}
