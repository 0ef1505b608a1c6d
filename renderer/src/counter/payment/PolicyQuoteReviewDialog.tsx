import { useState } from "react";
import { findLine, formatMoney, type QuoteConflict, roundMoney } from "../../pricing";
import type { CurrentSale } from "../../state/types";
import { Button, Dialog, Figure, Figures, numeric, StatusBanner, Table } from "../../ui";
import { closeDialog } from "../state";
import { confirmPolicyQuote } from "./quote-review";

export function PolicyQuoteReviewDialog({ conflict, sale }: { conflict: QuoteConflict; sale: CurrentSale }) {
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState<unknown>();
  const { quote } = conflict;

  async function confirm() {
    setConfirming(true);
    await confirmPolicyQuote(conflict, sale).catch(setError);
    setConfirming(false);
  }

  return (
    <Dialog
      title="Review item policy totals"
      subtitle="Item policies changed. Confirm these exact totals before completing this sale."
      icon="shield"
      closeLabel="Close policy quote"
      onClose={closeDialog}
      busy={confirming}
      footer={
        <>
          <Button disabled={confirming} onClick={closeDialog}>
            Cancel
          </Button>
          <Button variant="primary" disabled={confirming} onClick={confirm}>
            Confirm totals
          </Button>
        </>
      }
    >
      <Table columns={["Item", numeric("Quantity"), numeric("Discount"), numeric("Tax")]}>
        {quote.items.map((item, index) => (
          <tr key={item.productId}>
            <td>{findLine(sale.items, item.productId)?.name ?? `Item ${index + 1}`}</td>
            <td className="numeric">{item.quantity}</td>
            <td className="numeric">
              {formatMoney(roundMoney(Number(item.itemDiscount) + Number(item.invoiceDiscount)))}
            </td>
            <td className="numeric">{formatMoney(item.tax)}</td>
          </tr>
        ))}
      </Table>
      <Figures>
        <Figure label="Subtotal">{formatMoney(quote.subtotal)}</Figure>
        <Figure label="Complete discount">{formatMoney(quote.discountTotal)}</Figure>
        <Figure label="Tax">{formatMoney(quote.taxAmount)}</Figure>
        <Figure label="Grand total" total>
          {formatMoney(quote.grandTotal)}
        </Figure>
      </Figures>
      <StatusBanner variant="danger" message={error} />
    </Dialog>
  );
}
