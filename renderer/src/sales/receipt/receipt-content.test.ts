import { expect, test } from "vitest";
import { type LocalSale, normalizeLocalSale } from "../../commands/sales";
import { receiptText } from "./receipt-content";
import { receiptHtml } from "./receipt-export";

const sale = normalizeLocalSale({
  saleId: "R-1",
  completedAt: "2026-10-11 08:40:00",
  paymentMethod: "CREDIT",
  totals: { subtotal: 21, grandTotal: 21 },
  items: [{ name: "Tea", quantity: 2, unitPrice: 10.5 }],
}) as LocalSale;

test("the text copy obeys the shop's switches", () => {
  const branding = {
    storeName: "Shop",
    ntn: "7",
    showInvoiceDate: false,
    showInvoiceTime: false,
    showCashier: false,
  };
  expect(sale.completedAt.toISOString()).toBe("2026-10-11T08:40:00.000Z");
  expect(receiptText(sale, branding, []).split("\n\n")).toEqual([
    "Shop",
    "Receipt R-1\nClient Name: Walk-in\nCounter: Counter",
    "1. Tea x2 @ Rs 10.50 = Rs 21 (Tax 0%)",
    "Subtotal: Rs 21\nDiscount: Rs 0\nTax: Rs 0\nGrand Total: Rs 21\nPayment: Credit\nCredit Amount: Rs 21",
  ]);
});

test("neither the number nor the text can put markup into the saved file", () => {
  expect(receiptHtml("</title><script>", "<script>")).not.toContain("<script>");
});
