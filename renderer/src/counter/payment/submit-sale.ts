import { type CompleteSaleResult, completeSale, quoteItemPolicies } from "../../commands/sales";
import {
  bindPolicyQuote,
  buildSaleInput,
  type CompleteSaleInput,
  canonicalJson,
  checkoutBasket,
  type SaleSubmission,
  sameTotals,
} from "../../pricing";
import { confirmCheckoutCart, currentSale, flushRuntimeState, updateRuntime } from "../../state/runtime";
import { submittedInput } from "../../state/runtime-document";

let submitting = false;

/**
 * Charges the sale. An attempt that was already sent is repeated exactly, whoever is signed in now and
 * whatever restarted meanwhile, because the native side knows a repeat only by its identical input.
 */
export async function submitSale(
  request: SaleSubmission,
): Promise<{ input: CompleteSaleInput; result: CompleteSaleResult }> {
  if (submitting) throw new Error("Sale completion is already in progress.");
  submitting = true;
  try {
    const input = await inputFor(request);
    return { input, result: await completeSale(input) };
  } finally {
    submitting = false;
  }
}

async function inputFor(request: SaleSubmission): Promise<CompleteSaleInput> {
  const first = submittedInput(currentSale());
  if (first && request.recovering) return first;

  const bound = await bindPolicyQuote(request);
  if (first && sameCharge(first, buildSaleInput(bound))) return first;

  const basket = request.recovering ? undefined : checkoutBasket(bound);
  // The cart may have moved on to a new session and attempt; the sale goes under those.
  const { activitySessionId, attemptId: requestId } = await confirmCheckoutCart(request.requestId, basket);
  const input = buildSaleInput({ ...bound, requestId, activitySessionId });
  if (input.expectedPolicyQuote && !request.recovering && navigator.onLine) await checkWithCloud(input);
  await remember(input);
  return input;
}

function sameCharge(a: CompleteSaleInput, b: CompleteSaleInput): boolean {
  const anyOperator = { cashier: "", activitySessionId: "" };
  return canonicalJson({ ...a, ...anyOperator }) === canonicalJson({ ...b, ...anyOperator });
}

async function checkWithCloud(input: CompleteSaleInput) {
  const reply = await quoteItemPolicies(input);
  if (!reply || reply.expectedPolicyQuote === input.expectedPolicyQuote) return;
  if (!sameTotals(reply.quote, input.totals)) {
    throw new Error(JSON.stringify({ code: "ITEM_POLICY_QUOTE_REQUIRED", ...reply }));
  }
  throw new Error(
    "ITEM_POLICY_CHANGED: Policy metadata changed. Sync and review the item before retrying. The displayed total has not been charged.",
  );
}

function remember(input: CompleteSaleInput): Promise<void> {
  const sale = currentSale();
  const submitted = { inputJson: JSON.stringify(input), discount: sale.discount };
  updateRuntime({ currentSale: { ...sale, submitted } });
  return flushRuntimeState();
}
