import { listOrEmpty, parseJson } from "../bridge/values";
import type { CartLine, CompleteSaleInput } from "../pricing";
import type { CurrentSale, RuntimeState, StoredRuntimeState } from "./types";

export function newCurrentSale(): CurrentSale {
  return {
    attemptId: crypto.randomUUID(),
    activitySessionId: crypto.randomUUID(),
    items: [],
    paymentMethod: "CASH",
    cashReceived: "",
    paymentReference: "",
    discount: null,
  };
}

/** Fills what a stored document lacks and revives its dates. */
export function normalizeRuntimeState(stored: StoredRuntimeState): RuntimeState {
  const { lastReceipt, registerSession } = stored;
  return {
    activeScreen: stored.activeScreen ?? "login",
    currentSale: restoredSale(stored.currentSale),
    registerSession: registerSession
      ? { ...registerSession, openedAt: new Date(registerSession.openedAt) }
      : null,
    lastReceipt: lastReceipt ? { ...lastReceipt, completedAt: new Date(lastReceipt.completedAt) } : null,
    heldSales: listOrEmpty(stored.heldSales),
    heldLifecycle: stored.heldLifecycle,
    heldTransition: stored.heldTransition,
    onlineOrders: [],
    salesHistory: [],
    inventoryTransfers: listOrEmpty(stored.inventoryTransfers),
  };
}

/** The lists that have commands of their own are not stored a second time. */
export function runtimeStateForStorage(state: RuntimeState, recoveryRevision: number): StoredRuntimeState {
  return { ...state, onlineOrders: [], salesHistory: [], recoveryRevision };
}

/** The input that was already sent under the sale's attempt id, if any was. */
export function submittedInput(sale: CurrentSale): CompleteSaleInput | undefined {
  const input = parseJson(sale.submitted?.inputJson) as CompleteSaleInput | undefined;
  return input?.requestId === sale.attemptId ? input : undefined;
}

// A pending sale comes back rebuilt from its input, where policy discounts appear both on the lines
// and in the sale's discount. Undo that, or they would be granted twice.
function restoredSale(stored: Partial<CurrentSale> | undefined): CurrentSale {
  const sale = { ...newCurrentSale(), activitySessionId: undefined, ...stored };
  if (!sale.recoveryPending || !sale.submitted) return sale;
  return { ...sale, discount: sale.submitted.discount, items: sale.items.map(withoutPolicyDiscount) };
}

function withoutPolicyDiscount(line: CartLine): CartLine {
  return line.itemPolicyPricing ? { ...line, discountAmount: 0, itemPolicyPricing: undefined } : line;
}
