import { useState } from "react";
import { numberOrZero, sum } from "../../bridge/values";
import { isClothingMerchantType } from "../../pricing";
import { Badge, Button, Card, Figure, Figures, StatusBanner } from "../../ui";
import { FormSection } from "../common/controls";
import { codeAsWords, formatDay, rupees } from "../format";
import { readMerchantType, useRemote } from "../hooks";
import { WorkspaceLink } from "../navigation";
import { cloud } from "../requests";
import type { Receipt, ReceiptLine } from "../types";
import { ReceiptCorrectionDialog } from "./ReceiptCorrectionDialog";

const PAYMENT_STATUSES: Record<string, string> = {
  PARTIAL: "Partially Paid",
  UNPAID: "Unpaid",
  PAID: "Paid",
};

export function ReceiptDetail({
  receipt,
  onCorrected,
}: {
  receipt: Receipt;
  onCorrected(receipt: Receipt): void;
}) {
  const detail = useRemote(
    async () => (receipt.items ? receipt : cloud.get<Receipt>(`/merchant/purchases/${receipt.id}`)),
    [receipt.updatedAt],
  );
  const isClothing = isClothingMerchantType(useRemote(readMerchantType).value);
  const [correcting, setCorrecting] = useState(false);
  const items = detail.value?.items;
  const payable = rupees(receipt.creditAmount);
  return (
    <Card title={receipt.receiveNumber} actions={<strong>{rupees(receipt.subtotalCost)}</strong>}>
      <StatusBanner
        variant="danger"
        message={detail.error && "Could not load receipt details. Please select the receipt again."}
      />
      <Figures>
        <Figure label="Vendor">{receipt.vendorName}</Figure>
        <Figure label="Invoice">{receipt.invoiceNumber || "No invoice"}</Figure>
        <Figure label="Invoice Date">{formatDay(receipt.invoiceDate)}</Figure>
        <Figure label="Received Date">{formatDay(receipt.receivedAt)}</Figure>
        <Figure label="Product Lines">{receipt.itemCount}</Figure>
        <Figure label="Received Quantity">{items ? sum(items, ({ quantity }) => quantity) : "-"}</Figure>
      </Figures>
      <Button
        icon="bi-pencil"
        onClick={() => setCorrecting(true)}
      >{`Edit invoice / batch / ${isClothing ? "launch date" : "expiry"}`}</Button>
      <FormSection title="Payment Summary">
        <Figures>
          <Figure label="Purchase Total">{rupees(receipt.subtotalCost)}</Figure>
          <Figure label="Amount Paid">{receipt.paidAmount == null ? "-" : rupees(receipt.paidAmount)}</Figure>
          <Figure label="Remaining Payable">
            {numberOrZero(receipt.creditAmount) > 0 ? <Badge tone="warning">{payable}</Badge> : payable}
          </Figure>
          <Figure label="Payment Status">{PAYMENT_STATUSES[receipt.paymentStatus ?? ""] ?? "-"}</Figure>
          <Figure label="Payment Method">{codeAsWords(receipt.paymentChannel ?? "-")}</Figure>
          {receipt.dueDate && <Figure label="Due Date">{formatDay(receipt.dueDate)}</Figure>}
        </Figures>
      </FormSection>
      <FormSection title="Purchased Products">
        {items?.map((item) => <PurchasedProduct key={item.id} {...{ item, isClothing }} />) ?? (
          <p className="muted">
            {detail.loading ? "Loading products..." : "Select a receipt to load product lines."}
          </p>
        )}
      </FormSection>
      {correcting && (
        <ReceiptCorrectionDialog
          receiptId={receipt.id}
          onClose={() => setCorrecting(false)}
          onSaved={(corrected) => {
            setCorrecting(false);
            onCorrected(corrected);
          }}
        />
      )}
    </Card>
  );
}

function PurchasedProduct({ item, isClothing }: { item: ReceiptLine; isClothing: boolean }) {
  return (
    <div className="figures purchased-product">
      <div className="row spread">
        <strong>{item.productName}</strong>
        <WorkspaceLink variant="link" size="small" href={`/products/?editProduct=${item.productId}`}>
          Edit Product
        </WorkspaceLink>
      </div>
      <small>{item.skuSnapshot || item.barcodeSnapshot || "-"}</small>
      <small>
        {isClothing || item.launchDate
          ? `Launch Date ${formatDay(item.launchDate)}`
          : `Batch ${item.batchNo || "-"} · Expiry ${formatDay(item.expiryDate)}`}
      </small>
      <Figure label="Received Quantity">{item.quantity}</Figure>
      <Figure label="Cost per Unit">{rupees(item.unitCost)}</Figure>
      <Figure label="Line Total">{rupees(item.lineCost)}</Figure>
    </div>
  );
}
