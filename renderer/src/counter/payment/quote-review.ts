import { sum } from "../../bridge/values";
import {
  attributesOf,
  type CartLine,
  type PolicyQuoteItem,
  policyQuoteDigest,
  type QuoteConflict,
  roundMoney,
} from "../../pricing";
import { currentSale, updateRuntime } from "../../state/runtime";
import { scheduleSync } from "../../state/sync-scheduler";
import type { CurrentSale } from "../../state/types";
import { modes } from "../modes";
import { enforceItemPolicies, refuseWhilePending } from "../sale";
import { closeDialog, showNotice } from "../state";

/** Reprices the sale at the cloud's totals, which the cashier has accepted. Throws when they don't fit it. */
export async function confirmPolicyQuote(
  { quote, expectedPolicyQuote }: QuoteConflict,
  reviewed: CurrentSale,
) {
  refuseWhilePending("Verify the already pending sale before reviewing new totals.");
  if ((await policyQuoteDigest(quote)) !== expectedPolicyQuote) {
    throw new Error("Policy quote checksum failed. Sync and retry.");
  }
  const sale = currentSale();
  const isQuoted = (line: CartLine, index: number) =>
    quote.items[index].productId === line.productId && quote.items[index].quantity === line.quantity;
  if (sale !== reviewed || quote.items.length !== sale.items.length || !sale.items.every(isQuoted)) {
    throw new Error("Cart changed. Request a new quote.");
  }

  const value = roundMoney(sum(quote.items, (item) => Number(item.invoiceDiscount)));
  const confirmed: CurrentSale = {
    ...sale,
    items: sale.items.map((line, index) => withQuotedPolicy(line, quote.items[index])),
    discount: value ? { type: "FIXED", value, reason: "Confirmed policy quote" } : null,
    expectedPolicyQuote,
    policyQuoteJson: JSON.stringify(quote),
    policyStoreTax: modes.get().storeTax,
  };
  enforceItemPolicies(confirmed, sale.paymentMethod);

  updateRuntime({ currentSale: confirmed });
  scheduleSync("stock-conflict");
  closeDialog();
  showNotice("info", "Exact totals confirmed. Complete Sale to charge.");
}

function withQuotedPolicy(line: CartLine, item: PolicyQuoteItem): CartLine {
  return {
    ...line,
    details: { ...line.details, attributes: { ...attributesOf(line), itemPolicy: item.policy } },
    itemPolicySnapshot: item.policy,
    itemPolicyBasePrice: line.unitPrice,
    itemPolicyPricing: item,
  };
}
