import { invokeLogged } from "../bridge/native";
import { createStore } from "../bridge/store";
import { createQueue, ignore } from "../bridge/values";
import { recordDeparture } from "../commands/activity";
import { type CartBasket, summarizeCartBasket } from "../pricing";
import { normalizeRuntimeState, runtimeStateForStorage } from "./runtime-document";
import type { CurrentSale, HeldSale, HeldSaleAction, RuntimeState, StoredRuntimeState } from "./types";

const SAVE_DELAY_MS = 900;
export const CART_NOT_CONFIRMED = "Saved cart could not be confirmed. Reopen POS before continuing.";

/** What the screens show. Change it through `updateRuntime`, which also saves it. */
export const runtime = createStore<RuntimeState>(normalizeRuntimeState({}));

/** Cart edits on their way to the activity log. After a failure the cart is locked until a reload. */
export const cartAudits = createStore({ queued: 0, failed: false });

// Every command that touches the stored document runs through this queue and takes its revision only
// when its turn comes, so none is ever sent with a stale one.
const inOrder = createQueue();
let knownRevision = 0;
let unsaved = false;
let saveTimer: ReturnType<typeof setTimeout> | undefined;

// The screen shows an edit at once, but only its audit may store it. While audits are queued, plain
// writes carry this cart: the last one that was audited.
let auditedSale: CurrentSale | undefined;

export function currentSale(): CurrentSale {
  return runtime.get().currentSale;
}

export async function restoreRuntimeState() {
  const stored = await readStored().catch(() => {
    throw new Error("Saved counter state could not be loaded. Restart POS to try again.");
  });
  clearTimeout(saveTimer);
  knownRevision = stored?.recoveryRevision ?? 0;
  auditedSale = undefined;
  // Reading may have replaced a cart that was already sold, and has not stored that.
  unsaved = true;
  cartAudits.set({ queued: 0, failed: false });
  runtime.set({ ...normalizeRuntimeState(stored ?? {}), activeScreen: "login" });
}

export function updateRuntime(change: Partial<RuntimeState>) {
  runtime.update(change);
  unsaved = true;
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => flushRuntimeState().catch(ignore), SAVE_DELAY_MS);
}

/** Settles when every change made so far is stored. */
export function flushRuntimeState(): Promise<void> {
  clearTimeout(saveTimer);
  return inOrder(writeIfUnsaved);
}

function readStored() {
  return invokeLogged<StoredRuntimeState | null>("pos_read_runtime_state");
}

async function writeIfUnsaved() {
  if (!unsaved) return;
  unsaved = false;
  const state = { ...runtime.get(), currentSale: auditedSale ?? currentSale() };
  try {
    await invokeLogged("pos_write_runtime_state", {
      input: { payload: runtimeStateForStorage(state, knownRevision) },
    });
  } catch (error) {
    unsaved = true;
    throw error;
  }
}

/** Stores the cart together with its activity event. Runs in the queue. */
async function audit(next: CurrentSale, basket: CartBasket): Promise<CurrentSale> {
  await writeIfUnsaved();
  const stored = await invokeLogged<StoredRuntimeState | null>("pos_audit_cart", {
    next,
    basket,
    previousBasket: summarizeCartBasket(auditedSale ?? next),
    expectedRevision: knownRevision,
    eventId: crypto.randomUUID(),
  });
  if (!stored?.currentSale) throw new Error(CART_NOT_CONFIRMED);
  knownRevision = stored.recoveryRevision ?? 0;

  // A cart that another cashier left behind moves to a new activity session, and one that came back with a
  // backup also to a new attempt, under which the counter that went on from the copy has sold nothing.
  for (const key of ["activitySessionId", "attemptId"] as const) {
    const value = stored.currentSale[key];
    if (value !== next[key] && currentSale()[key] === next[key]) {
      runtime.update({ currentSale: { ...currentSale(), [key]: value } });
    }
  }
  return stored.currentSale;
}

/** Shows the cart at once and logs it in the background. A failure puts the last logged cart back. */
export async function auditCartChange(next: CurrentSale, basket: CartBasket): Promise<void> {
  auditedSale ??= currentSale();
  runtime.update({ currentSale: next });
  cartAudits.update({ queued: cartAudits.get().queued + 1 });

  await inOrder(async () => {
    try {
      if (cartAudits.get().failed) throw new Error("Cart recovery required.");
      auditedSale = await audit(next, basket);
    } catch (error) {
      cartAudits.update({ failed: true });
      runtime.update({ currentSale: auditedSale ?? next });
      throw error;
    } finally {
      finishAudit(next);
    }
  });
}

function finishAudit(audited: CurrentSale) {
  cartAudits.update({ queued: cartAudits.get().queued - 1 });
  if (cartAudits.get().queued > 0) return;
  auditedSale = undefined;
  if (currentSale() !== audited) updateRuntime({});
}

/** Makes sure that the native side holds, and has logged, exactly the cart about to be charged. */
export function confirmCheckoutCart(requestId: string, basket?: CartBasket): Promise<CurrentSale> {
  return inOrder(async () => {
    const sale = currentSale();
    if (sale.attemptId !== requestId) {
      throw new Error("Cart changed before saving the sale. Retry after the counter finishes updating.");
    }
    if (basket) return audit(sale, basket);
    await writeIfUnsaved();
    return sale;
  });
}

/** Holds, resumes, deletes or clears held sales, and adopts what the native side made of it. */
export function transitionHeldSale(action: HeldSaleAction, id: string, payload: HeldSale | null = null) {
  return inOrder(async () => {
    await writeIfUnsaved();
    const expectedRevision = knownRevision;
    const args = { action, id, payload, expectedRevision };
    const stored = await invokeLogged<StoredRuntimeState>("pos_transition_held_sale", args).catch(
      async (error) => {
        const found = await readStored().catch(ignore);
        const last = found?.heldTransition;
        const onlyReplyLost =
          last?.action === action && last.id === id && last.fromRevision === expectedRevision;
        if (!found || !onlyReplyLost) throw error;
        return found;
      },
    );

    knownRevision = stored.recoveryRevision ?? 0;
    const { currentSale, heldSales, heldLifecycle, heldTransition } = normalizeRuntimeState(stored);
    const movesCart = action === "HOLD" || action === "RESUME";
    runtime.update({ heldSales, heldLifecycle, heldTransition, ...(movesCart && { currentSale }) });
  });
}

export async function prepareRuntimeStateForUpdate() {
  if (currentSale().items.length > 0) throw new Error("Complete or hold the current sale before updating.");
  await flushRuntimeState();
}

/** Saves everything and logs that the operator left. Signing out and exiting wait for it. */
export async function leaveCounter() {
  await inOrder(ignore);
  if (cartAudits.get().failed) throw new Error("Saved cart needs recovery before leaving the counter.");
  await flushRuntimeState();
  await recordDeparture();
}
