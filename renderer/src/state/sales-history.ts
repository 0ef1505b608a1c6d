import { debugRecord } from "../bridge/debug-log";
import { ignore, sameJson } from "../bridge/values";
import { type RefundRequest, saveRefund } from "../commands/refunds";
import { type LocalSale, listLocalSales } from "../commands/sales";
import { formatMoney } from "../pricing";
import { activeScreen, showScreen } from "./navigation";
import { currentSale, flushRuntimeState, runtime, updateRuntime } from "./runtime";
import { newCurrentSale } from "./runtime-document";
import { scheduleSync } from "./sync-scheduler";

let salesLoad: Promise<void> | undefined;

/** A list that is already on its way will be dropped: it is out of date, or another cashier's. */
export function forgetSalesLoad() {
  salesLoad = undefined;
}

/** Callers that overlap share one read. */
export function reloadSalesHistory(): Promise<void> {
  if (salesLoad) return salesLoad;
  const load = listLocalSales()
    .then((salesHistory) => {
      const wanted = salesLoad === load && activeScreen() !== "login";
      if (wanted && !sameJson(salesHistory, runtime.get().salesHistory)) runtime.update({ salesHistory });
    })
    .finally(() => salesLoad === load && forgetSalesLoad());
  salesLoad = load;
  return load;
}

export function showReceipt(sale: LocalSale) {
  updateRuntime({ lastReceipt: sale });
  showScreen("receipt");
}

/** Starts the next sale, lists this one at once and shows its receipt. */
export function saleCompleted(sale: LocalSale) {
  const entry: LocalSale = {
    customerName: "Walk-in",
    syncState: "PENDING_UPLOAD",
    refundable: true,
    ...sale,
  };
  const others = runtime.get().salesHistory.filter(({ saleId }) => saleId !== sale.saleId);
  updateRuntime({ currentSale: newCurrentSale(), salesHistory: [entry, ...others] });
  showReceipt(sale);
  flushRuntimeState().catch(ignore);
  forgetSalesLoad();
  reloadSalesHistory().catch(ignore);
}

/** A cart that has items is kept: the receipt may be a reprint made in the middle of a sale. */
export function startNewSale() {
  if (currentSale().items.length === 0) updateRuntime({ currentSale: newCurrentSale() });
  showScreen("counter");
}

export function refundSavedText({ receiptNo, saleId, totalAmount }: RefundRequest): string {
  return `${receiptNo || saleId || "Sale"} refund saved: ${formatMoney(Number(totalAmount))}`;
}

/**
 * Records the refund and brings the history up to date. Returns the refund's id. It goes up to the
 * cloud as soon as a completed sale does, so that the stock it puts back shows everywhere.
 */
export async function recordRefund(request: RefundRequest): Promise<string> {
  const id = await saveRefund(request);
  debugRecord("refund.saved", refundSavedText(request));
  scheduleSync("sale-complete");
  forgetSalesLoad();
  await reloadSalesHistory().catch(ignore);
  return id;
}
