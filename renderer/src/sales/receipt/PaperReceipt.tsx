import type { Ref } from "react";
import type { ReceiptBranding } from "../../commands/catalog";
import type { LocalSale } from "../../commands/sales";
import { baseUnitLabel, formatMoney, lineDisplayName, unitSelectionText } from "../../pricing";
import { type PaperRow, PaperRows } from "../../printing/Paper";
import { FiscalStatusSection } from "../fiscal/FiscalStatusSection";
import type { FiscalLine } from "../fiscal/fiscal-lines";
import {
  closingLines,
  detailRows,
  headerLines,
  lineAmountText,
  lineTaxRates,
  receiptPaymentLabel,
  settlementRows,
  totalRows,
} from "./receipt-content";

interface PaperReceiptProps {
  sale: LocalSale;
  branding: ReceiptBranding;
  pharmacy: boolean;
  fiscalLines: FiscalLine[];
  ref?: Ref<HTMLElement>;
}

export function PaperReceipt({ sale, branding, pharmacy, fiscalLines, ref }: PaperReceiptProps) {
  const [shopName, ...shopLines] = headerLines(branding);
  const closing = closingLines(branding);
  const number: PaperRow[] = branding.showInvoiceNo === false ? [] : [["Receipt No:", sale.receiptNo]];
  const payment = (label: string): PaperRow[] =>
    branding.showPaymentMode === false ? [] : [[label, receiptPaymentLabel(sale.paymentMethod)]];

  return (
    <article ref={ref} className="paper" aria-label={`Receipt ${sale.receiptNo}`}>
      <header>
        <h2>{shopName}</h2>
        {shopLines.map((line) => (
          <p key={line}>{line}</p>
        ))}
        <h3>Sale Receipt</h3>
      </header>
      <PaperRows rows={[...number, ...detailRows(sale, branding), ...payment("Payment Mode:")]} />
      <section>
        <Items sale={sale} pharmacy={pharmacy} taxRates={lineTaxRates(sale, branding)} />
      </section>
      <PaperRows className="paper-totals" rows={totalRows(sale)} />
      <PaperRows
        rows={[
          ...payment("Payment Method"),
          ...settlementRows(sale, ["Cash Received", "Change Given", "Credit Amount"]),
        ]}
      />
      <FiscalStatusSection lines={fiscalLines} />
      {(branding.footer || closing.length > 0) && (
        <footer>
          <strong>{branding.footer}</strong>
          {closing.map((line) => (
            <small key={line}>{line}</small>
          ))}
        </footer>
      )}
    </article>
  );
}

function Items({ sale, pharmacy, taxRates }: { sale: LocalSale; pharmacy: boolean; taxRates: string[] }) {
  return (
    <table>
      <thead>
        <tr>
          {["#", "Item", pharmacy ? "Qty" : "Qty/Wt", "Price", "Tax %", "Amount"].map((head) => (
            <th key={head}>{head}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {sale.items.map((line, index) => (
          <tr key={line.productId}>
            <td>{index + 1}</td>
            <td>
              {lineDisplayName(line, pharmacy)}
              <small>{unitSelectionText(line) || (pharmacy && "Unit: Not recorded")}</small>
            </td>
            <td>{line.quantity}</td>
            <td>
              {formatMoney(line.unitPrice).replace(" ", "\u00a0")}
              {baseUnitLabel(line) && ` /\u00a0${baseUnitLabel(line)}`}
            </td>
            <td>{taxRates[index]}</td>
            <td>{lineAmountText(line)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
