import { cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import type { ReceiptBranding } from "../../commands/catalog";
import type { LocalSale } from "../../commands/sales";
import { type CartLine, computePolicyQuote, type StoreTax } from "../../pricing";
import { lineOf, product } from "../../testing/products";
import { PaperReceipt } from "./PaperReceipt";
import { receiptText } from "./receipt-content";

afterEach(cleanup);

const tea = lineOf(product("Tea", 100));
const cola = lineOf(product("Cola", 190, { taxable: true, taxSchedule: "PACK_TAX", packSalesTax: "12.00" }));
const spray = lineOf(product("Spray", 690, { itemAlert: "WARN" }));
const storeTax: StoreTax = { taxEnabled: true, taxPercentage: "17" };

/** A sale charged as the counter charges it: each line carries what the quote made of it. */
function sold(lines: CartLine[], tax: StoreTax): LocalSale {
  const quote = computePolicyQuote(lines, null, tax);
  const items = lines.map((line, index) => ({ ...line, itemPolicyPricing: quote?.items[index] }));
  const taxAmount = Number(quote?.taxAmount ?? 0);
  const totals = { subtotal: 0, discountTotal: 0, taxAmount, grandTotal: 0 };
  return {
    saleId: "S",
    receiptNo: "R-1",
    completedAt: new Date(),
    cashier: "",
    counter: "",
    paymentMethod: "CARD",
    cashReceived: 0,
    change: 0,
    totals,
    items,
  };
}

function printedRates(sale: LocalSale, branding: ReceiptBranding): string[] {
  render(<PaperReceipt sale={sale} branding={branding} pharmacy={false} fiscalLines={[]} />);
  const rows = within(screen.getByRole("table")).getAllByRole("row").slice(1);
  const rates = rows.map((row) => within(row).getAllByRole("cell")[4].textContent ?? "");
  const text = receiptText(sale, branding, []);
  for (const rate of rates) expect(text.includes(` (Tax ${rate})`)).toBe(rate !== "");
  cleanup();
  return rates;
}

test("each line prints the tax rate that its pricing applied", () => {
  const cases: [string, LocalSale, ReceiptBranding, string[]][] = [
    ["the store's rate beside a policy", sold([tea, spray], storeTax), storeTax, ["17%", "0%"]],
    ["a pack tax is no rate", sold([cola, tea], storeTax), storeTax, ["", "17%"]],
    [
      "a rate changed since the sale",
      sold([tea, spray], storeTax),
      { ...storeTax, taxPercentage: "18" },
      ["", "0%"],
    ],
    ["the store's tax off", sold([tea, spray], {}), {}, ["0%", "0%"]],
    ["no quote, no tax", sold([tea], storeTax), storeTax, ["0%"]],
  ];
  for (const [name, sale, branding, rates] of cases)
    expect(printedRates(sale, branding), name).toEqual(rates);

  const unpriced = { ...sold([tea, cola], storeTax), items: [tea, cola] };
  expect(printedRates(unpriced, storeTax), "taxed lines without their pricing").toEqual(["", ""]);
});
