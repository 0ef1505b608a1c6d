import { errorText } from "../../bridge/errors";
import type { CompleteSaleResult, LocalSale } from "../../commands/sales";
import {
  type CompleteSaleInput,
  findPolicyQuoteRequired,
  formatMoney,
  isPharmacyItem,
  roundMoney,
  type SaleSubmission,
} from "../../pricing";
import { currentSale, runtime, updateRuntime } from "../../state/runtime";
import { saleCompleted } from "../../state/sales-history";
import { scheduleSync } from "../../state/sync-scheduler";
import type { CreditDetails, CurrentSale } from "../../state/types";
import { verifyUnitConfiguration } from "../line-metadata";
import { modes, STORE_NOT_READY } from "../modes";
import {
  cashierName,
  enforceItemPolicies,
  refuseWhileAuditing,
  refuseWhileCartLocked,
  refuseWhileHolding,
  saleTotals,
} from "../sale";
import { handleStockConflict } from "../shop-stock";
import { closeDialog, counter, Hint, openDialog, showFailure, showNotice } from "../state";
import {
  isOutdatedProductError,
  isPendingSaleError,
  isStockConflictError,
  needsNewAttemptId,
  saleErrorText,
} from "./sale-errors";
import { submitSale } from "./submit-sale";

/** Complete Sale. For a pending sale it is the retry, which needs no checks: nothing has changed since. */
export function completeCounterSale(): Promise<void> {
  return whileCompleting(async () => {
    const { recoveryPending, recoveryCredit, paymentMethod } = currentSale();
    if (!recoveryPending && !(await checkSale())) return;
    if (paymentMethod !== "CREDIT") {
      if (!recoveryPending && paymentMethod === "CASH") checkCash(currentSale());
      return charge();
    }
    if (recoveryPending && recoveryCredit)
      return charge({ ...recoveryCredit, message: "Credit sale verified." });
    openDialog({ kind: "credit" });
  });
}

export function completeCreditSale(credit: CreditDetails): Promise<void> {
  return whileCompleting(async () => {
    if (currentSale().recoveryPending || (await checkSale())) await charge(credit);
  });
}

async function whileCompleting(body: () => Promise<void>) {
  if (counter.get().completing) return;
  counter.update({ completing: true });
  try {
    refuseWhileAuditing();
    refuseWhileCartLocked();
    await body();
  } catch (error) {
    showFailure(error);
  }
  counter.update({ completing: false });
}

/** Throws what stands in the way of charging. False when the cart changed during the checks. */
async function checkSale(): Promise<boolean> {
  const sale = currentSale();
  const { pharmacy, storeReady } = modes.get();
  enforceItemPolicies(sale, sale.paymentMethod);
  if (counter.get().lookupRunning)
    throw new Hint("Finishing item lookup. Please wait before completing this sale.");
  refuseWhileHolding();
  if (!storeReady) throw new Error(STORE_NOT_READY);
  if (sale.items.length === 0) {
    throw new Hint("Current sale is empty. Scan or add a product before completing sale.");
  }

  const soldInUnits = pharmacy || sale.items.some((line) => line.details?.retailPackagingConfig);
  if (soldInUnits && !(await verifyUnitConfiguration())) return false;
  if ((pharmacy || sale.items.some(isPharmacyItem)) && sale.items.some((line) => !line.pricingBasis)) {
    throw new Hint(
      "Verifying item unit prices. If this persists, remove and re-add the items before payment.",
    );
  }
  return true;
}

function checkCash(sale: CurrentSale) {
  const refuse = (paymentError: string, notice = paymentError) => {
    counter.update({ paymentError });
    return new Error(notice);
  };
  const { grandTotal } = saleTotals(sale);
  if (typeof sale.cashReceived !== "number") {
    throw refuse(
      "Received cash is required before completing a cash sale.",
      "Enter received cash before completing sale.",
    );
  }
  if (sale.cashReceived <= 0) throw refuse("Received cash must be greater than zero.");
  if (sale.cashReceived < grandTotal) {
    const short = formatMoney(roundMoney(grandTotal - sale.cashReceived));
    throw refuse(`Received cash is short by ${short}.`, "Received cash is less than grand total.");
  }
}

export function changeDue(cashReceived: number | "", grandTotal: number): number {
  return Math.max(0, roundMoney(Number(cashReceived) - grandTotal));
}

async function charge(credit?: CreditDetails) {
  const sale = currentSale();
  const request = submissionOf(sale, credit);
  const frozen = { recoveryPending: true, recoveryCredit: credit, policyStoreTax: request.policyStoreTax };
  updateRuntime({ currentSale: { ...sale, ...frozen } });
  showNotice("info", "Verifying sale...");

  await submitSale(request).then(({ input, result }) => {
    scheduleSync("sale-complete");
    closeDialog();
    saleCompleted(receiptOf(sale, input, result));
    if (credit?.message) showNotice("success", credit.message);
  }, settleFailure);
}

function submissionOf(sale: CurrentSale, credit?: CreditDetails): SaleSubmission {
  const session = runtime.get().registerSession;
  const recovering = sale.recoveryPending === true;
  const totals = saleTotals(sale);
  const cashReceived = sale.paymentMethod === "CASH" ? Number(sale.cashReceived) : 0;
  return {
    requestId: sale.attemptId,
    activitySessionId: sale.activitySessionId,
    recovering,
    fiscalBuyer: recovering ? sale.fiscalBuyer : undefined,
    expectedPolicyQuote: sale.expectedPolicyQuote,
    policyQuoteJson: sale.policyQuoteJson,
    policyStoreTax: (recovering && sale.policyStoreTax) || modes.get().storeTax,
    paymentMethod: sale.paymentMethod,
    cashReceived,
    change: changeDue(cashReceived, totals.grandTotal),
    items: sale.items,
    totals,
    customerName: credit?.name,
    customerPhone: credit?.phone,
    registerId: session?.registerId,
    sessionId: session?.id,
    cashier: (recovering && session?.cashier) || cashierName(),
    counter: session?.registerName,
  };
}

/** The receipt of the sale as it was charged: its lines carry the pricing that the input was bound to. */
function receiptOf(sale: CurrentSale, input: CompleteSaleInput, result: CompleteSaleResult): LocalSale {
  const allocated = (productId: string) =>
    result.batchAllocations?.find((entry) => entry.productId === productId);
  return {
    saleId: result.saleId || `LOCAL-${Date.now()}`,
    receiptNo: result.receiptNo || `SALE-${Date.now()}`,
    completedAt: new Date(),
    cashier: input.cashier ?? "Cashier",
    counter: input.counter ?? "Counter",
    ...(input.customerName && { customerName: input.customerName }),
    paymentMethod: input.paymentMethod,
    cashReceived: input.cashReceived,
    change: input.change,
    items: sale.items.map((line, index) => ({
      ...line,
      itemPolicySnapshot: input.items[index].itemPolicySnapshot,
      itemPolicyPricing: input.items[index].itemPolicyPricing,
      batchAllocations: allocated(line.productId)?.batchAllocations ?? line.batchAllocations,
    })),
    totals: input.totals,
  };
}

async function settleFailure(error: unknown) {
  const pending = isPendingSaleError(error);
  const renewed = needsNewAttemptId(error) && { attemptId: crypto.randomUUID(), submitted: undefined };
  const sale = { ...currentSale(), recoveryPending: pending, ...renewed };
  updateRuntime({ currentSale: sale });

  const text = errorText(error);
  const conflict = pending ? undefined : findPolicyQuoteRequired(error);
  if (conflict) openDialog({ kind: "quote", conflict, sale });
  else if (isStockConflictError(text)) await handleStockConflict(error);
  if (isOutdatedProductError(text)) scheduleSync("stock-conflict");
  showNotice("danger", saleErrorText(error));
}
