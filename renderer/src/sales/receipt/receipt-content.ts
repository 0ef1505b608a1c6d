import { support, websiteName } from "../../bridge/settings";
import type { ReceiptBranding } from "../../commands/catalog";
import type { LocalSale } from "../../commands/sales";
import {
  type CartLine,
  formatDateLabel,
  formatMoney,
  formatTimeLabel,
  lineAmount,
  lineDisplayName,
  lineTaxRate,
  type PaymentMethod,
  roundMoney,
  unitSelectionText,
} from "../../pricing";
import type { PaperRow } from "../../printing/Paper";
import type { FiscalLine } from "../fiscal/fiscal-lines";

function present<T>(entries: (T | "" | false | null | undefined)[]): T[] {
  return entries.filter(Boolean) as T[];
}

export function receiptPaymentLabel(method: PaymentMethod): string {
  return method[0] + method.slice(1).toLowerCase();
}

export function lineAmountText(line: CartLine): string {
  return formatMoney(roundMoney(lineAmount(line)));
}

/** Each line's tax rate, in the order of the sale's lines. */
export function lineTaxRates(sale: LocalSale, branding: ReceiptBranding): string[] {
  return sale.items.map((line) => lineTaxRate(line, sale.totals.taxAmount, branding));
}

/** The shop's name first, then what else it prints above a receipt. */
export function headerLines({ storeName, legalName, address, phone, ...tax }: ReceiptBranding): string[] {
  return present([
    storeName || legalName || "Receipt",
    storeName && legalName !== storeName && legalName,
    address,
    phone,
    tax.showNtn && tax.ntn && `NTN: ${tax.ntn}`,
    tax.showStrn && tax.strn && `STRN: ${tax.strn}`,
  ]);
}

/** What follows the shop's own footer. */
export function closingLines(branding: ReceiptBranding): string[] {
  const makerContact = present([websiteName, support.phone]).join(" · ");
  return present([
    branding.showTermsOnReceipt && branding.termsAndConditions,
    branding.returnPolicy,
    makerContact,
  ]);
}

function receiptDateRow(at: Date, branding: ReceiptBranding): PaperRow | false {
  const date = branding.showInvoiceDate !== false && formatDateLabel(at);
  const time = branding.showInvoiceTime !== false && formatTimeLabel(at);
  if (date && time) return ["Date / Time:", `${date}  ${time}`];
  if (date) return ["Date:", date];
  return time !== false && ["Time:", time];
}

/** When, by whom, to whom and where. */
export function detailRows(sale: LocalSale, branding: ReceiptBranding): PaperRow[] {
  return present<PaperRow>([
    receiptDateRow(sale.completedAt, branding),
    (branding.showOperator ?? branding.showCashier) !== false && ["Operator Name:", sale.cashier],
    branding.showCustomer !== false && ["Client Name:", sale.customerName || "Walk-in Customer"],
    branding.showCounter !== false && ["Counter:", sale.counter],
  ]);
}

export function totalRows({ totals }: LocalSale): PaperRow[] {
  return [
    ["Subtotal", formatMoney(totals.subtotal)],
    ["Discount", formatMoney(totals.discountTotal)],
    ["Tax", formatMoney(totals.taxAmount)],
    ["Grand Total", formatMoney(totals.grandTotal)],
  ];
}

/** How the sale was settled. Each place that shows it has its own words. */
export function settlementRows(sale: LocalSale, [received, change, credit]: string[]): PaperRow[] {
  if (sale.paymentMethod === "CREDIT") return [[credit, formatMoney(sale.totals.grandTotal)]];
  if (sale.paymentMethod !== "CASH") return [];
  return [
    [received, formatMoney(sale.cashReceived)],
    [change, formatMoney(sale.change)],
  ];
}

function itemText(line: CartLine, index: number, taxRate: string): string {
  const units = unitSelectionText(line);
  const name = lineDisplayName(line) + (units && ` (${units})`);
  const tax = taxRate && ` (Tax ${taxRate})`;
  return `${index + 1}. ${name} x${line.quantity} @ ${formatMoney(line.unitPrice)} = ${lineAmountText(line)}${tax}`;
}

/** The receipt as plain text, for saving and sharing. */
export function receiptText(sale: LocalSale, branding: ReceiptBranding, fiscalLines: FiscalLine[]): string {
  const labelled = ([label, value]: PaperRow) => `${label}: ${value}`;
  const taxRates = lineTaxRates(sale, branding);
  const blocks = [
    headerLines(branding),
    [
      branding.showInvoiceNo === false ? "Sale Receipt" : `Receipt ${sale.receiptNo}`,
      ...detailRows(sale, branding).map((row) => row.join(" ")),
    ],
    sale.items.map((line, index) => itemText(line, index, taxRates[index])),
    present([
      ...totalRows(sale).map(labelled),
      branding.showPaymentMode !== false && `Payment: ${receiptPaymentLabel(sale.paymentMethod)}`,
      ...settlementRows(sale, ["Cash Received", "Change", "Credit Amount"]).map(labelled),
    ]),
    present([branding.footer, ...closingLines(branding), ...fiscalLines.map(({ text }) => text)]),
  ];
  return present(blocks.map((lines) => lines.join("\n"))).join("\n\n");
}
