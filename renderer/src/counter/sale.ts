import { sameJson } from "../bridge/values";
import {
  addProductLine,
  type CartLine,
  type CartTotals,
  type CounterProduct,
  computeCartTotals,
  computePolicyQuote,
  findLine,
  hasChosenBatches,
  type PaymentMethod,
  packagingNotice,
  parseItemPolicy,
  parsePolicyQuote,
  quantityInCart,
  quoteTotals,
  refuseBlockedItem,
  remainingStock,
  removeLine,
  type StoreTax,
  setCartQuantity,
  summarizeCartBasket,
} from "../pricing";
import { signedInUser } from "../state/navigation";
import {
  auditCartChange,
  CART_NOT_CONFIRMED,
  cartAudits,
  currentSale,
  runtime,
  updateRuntime,
} from "../state/runtime";
import { submittedInput } from "../state/runtime-document";
import type { CurrentSale } from "../state/types";
import { applyStockMap, unavailableReason } from "./availability";
import { modes } from "./modes";
import { attempt, clearPaymentError, closeDialog, counter, Hint, openDialog, showNotice } from "./state";

const NO_STOCK_LEFT = "No remaining stock for this sale";

export function cashierName(): string {
  return signedInUser.get()?.displayName || runtime.get().registerSession?.cashier || "Cashier";
}

/** The totals that the cashier sees, which are the totals that will be charged. */
export function saleTotals(sale: CurrentSale, storeTax: StoreTax = modes.get().storeTax): CartTotals {
  const pending = sale.recoveryPending ? submittedInput(sale) : undefined;
  if (pending) return pending.totals;
  const confirmed = sale.expectedPolicyQuote ? parsePolicyQuote(sale.policyQuoteJson) : undefined;
  if (confirmed) return quoteTotals(confirmed);
  return computeCartTotals(
    sale.items,
    sale.discount,
    (sale.recoveryPending && sale.policyStoreTax) || storeTax,
  );
}

export function refuseWhileHolding() {
  if (counter.get().heldTransitionBusy) throw new Hint("Saving the held sale. Please wait.");
}

export function refuseWhilePending(message: string) {
  if (currentSale().recoveryPending) throw new Error(message);
}

export function refuseWhileAuditing() {
  if (cartAudits.get().queued > 0) throw new Hint("Saving the current cart. Please try again shortly.");
}

export function refuseWhileCartLocked() {
  if (cartAudits.get().failed) throw new Error("Saved cart needs recovery. Reopen POS before continuing.");
}

/** The one way to edit the sale. A change to its basket is logged; throws when the sale can't change now. */
export function commitCartChange(change: Partial<CurrentSale>) {
  refuseWhileCartLocked();
  refuseWhileHolding();
  refuseWhilePending("Sale verification pending. Retry Complete Sale before changing or holding this sale.");

  const previous = currentSale();
  const next = applyChange(previous, change);
  const basket = summarizeCartBasket(next);
  const sameBasket = sameJson(basket, summarizeCartBasket(previous));
  if (!sameBasket || "cashReceived" in change || "paymentMethod" in change) clearPaymentError();

  if (sameBasket && cartAudits.get().queued === 0) updateRuntime({ currentSale: next });
  else auditCartChange(next, basket).catch(() => showNotice("danger", CART_NOT_CONFIRMED));
}

export function changeSale(change: Partial<CurrentSale>): boolean {
  return attempt(() => commitCartChange(change));
}

function applyChange(previous: CurrentSale, change: Partial<CurrentSale>): CurrentSale {
  let next = { ...previous, ...change };
  const repriced = (["items", "discount", "paymentMethod"] as const).some(
    (key) => next[key] !== previous[key],
  );
  if (repriced) next = withoutConfirmedQuote(next);

  const empty = next.items.length === 0;
  if (empty && (next.cashReceived || next.discount)) next = { ...next, cashReceived: 0, discount: null };
  const startsAfresh = empty && next.attemptId !== previous.attemptId;
  return startsAfresh || !next.activitySessionId ? { ...next, activitySessionId: crypto.randomUUID() } : next;
}

function withoutConfirmedQuote(sale: CurrentSale): CurrentSale {
  const { expectedPolicyQuote: _digest, policyQuoteJson: _quote, policyStoreTax: _tax, ...rest } = sale;
  const unpriced = (line: CartLine) =>
    line.itemPolicyPricing ? { ...line, itemPolicyPricing: undefined } : line;
  return { ...rest, items: sale.items.map(unpriced) };
}

function forgetShortage(productId: string) {
  const { shortageIds } = counter.get();
  if (shortageIds.includes(productId))
    counter.update({ shortageIds: shortageIds.filter((id) => id !== productId) });
}

export function addProductToSale(picked: CounterProduct, quantity = 1): boolean {
  return attempt(() => {
    const policy = parseItemPolicy(picked);
    refuseBlockedItem(picked.name, policy);
    refuseWhileHolding();
    const retailPackagingEnabled = modes.get().retailPackaging;
    const product = { ...applyStockMap(picked, counter.get().stockMap), retailPackagingEnabled };
    forgetShortage(product.id);
    refuseWhilePending("Verify the pending sale before adding another item.");

    commitCartChange({ items: withProduct(currentSale().items, product, quantity) });
    counter.update({ recentItem: { productId: product.id } });

    const warning =
      policy?.itemAlert === "WARN" && `${product.name}: item policy warning. Review before selling.`;
    const remark = warning || packagingNotice(product);
    showNotice(remark ? "info" : "success", remark || `${product.name} added to sale`);
  });
}

function withProduct(lines: CartLine[], product: CounterProduct, quantity: number): CartLine[] {
  if (hasChosenBatches(findLine(lines, product.id))) {
    throw new Hint(
      "This product has selected physical batches. Remove and re-add the line to change quantity.",
    );
  }
  if (!Number.isInteger(quantity) || quantity < 1 || quantity > remainingStock(product, lines)) {
    throw new Error(unavailableReason(product, lines) || NO_STOCK_LEFT);
  }
  const added = addProductLine(lines, product);
  if (quantity === 1) return added;
  return setCartQuantity(added, product.id, quantityInCart(lines, product.id) + quantity, product.stock);
}

export function removeFromSale(productId: string) {
  forgetShortage(productId);
  changeSale({ items: removeLine(currentSale().items, productId) });
}

/** More than the shop has is cut down to what it has. */
export function changeQuantity(productId: string, quantity: number) {
  attempt(() => {
    forgetShortage(productId);
    const { items } = currentSale();
    const line = findLine(items, productId);
    if (!line || line.quantity === quantity) return;
    if (hasChosenBatches(line)) {
      throw new Hint("This line has selected physical lots. Remove and re-add it to change quantity.");
    }
    if (quantity > (line.inventoryQuantity ?? quantity)) showNotice("danger", NO_STOCK_LEFT);
    commitCartChange({ items: setCartQuantity(items, productId, quantity, line.inventoryQuantity) });
  });
}

function refuseClearingPendingSale() {
  refuseWhilePending("Verify the pending sale before clearing it.");
}

export function askToClearSale() {
  if (attempt(refuseClearingPendingSale) && currentSale().items.length > 0) openDialog({ kind: "clear" });
}

export function clearSale() {
  closeDialog();
  attempt(() => {
    refuseClearingPendingSale();
    counter.update({ shortageIds: [] });
    commitCartChange({ attemptId: crypto.randomUUID(), items: [], discount: null, submitted: undefined });
    showNotice("info", "Sale cleared.");
  });
}

/** Throws when an item policy forbids selling the cart by this method. */
export function enforceItemPolicies({ items, discount }: CurrentSale, method: PaymentMethod) {
  computePolicyQuote(items, discount, modes.get().storeTax, true, method);
}

export function choosePaymentMethod(paymentMethod: PaymentMethod) {
  attempt(() => {
    const sale = currentSale();
    enforceItemPolicies(sale, paymentMethod);
    const cashReceived = paymentMethod === "CASH" ? sale.cashReceived : "";
    commitCartChange({ paymentMethod, cashReceived, paymentReference: "", cardBank: "" });
    if (paymentMethod === "CREDIT") openDialog({ kind: "credit" });
  });
}

/** Background readers leave the cart alone while it is being charged, held or reviewed. */
export function isCartAtRest(): boolean {
  const { completing, heldTransitionBusy, dialog } = counter.get();
  const busy = completing || heldTransitionBusy || dialog?.kind === "quote";
  return !busy && !currentSale().recoveryPending && !cartAudits.get().failed;
}
