import { debugRecord } from "../bridge/debug-log";
import { friendlyErrorText } from "../bridge/errors";
import { invokeLogged } from "../bridge/native";
import { createStore } from "../bridge/store";
import { ignore } from "../bridge/values";
import type { LoginResult } from "../commands/account";
import { recoverCounterActivity } from "../commands/activity";
import { type CashCount, closeRegisterSession, type RegisterSessionRecord } from "../commands/registers";
import { summarizeCartBasket } from "../pricing";
import { chosen, showScreen, signedInUser } from "./navigation";
import {
  auditCartChange,
  currentSale,
  flushRuntimeState,
  leaveCounter,
  runtime,
  updateRuntime,
} from "./runtime";
import { newCurrentSale } from "./runtime-document";
import { forgetSalesLoad } from "./sales-history";
import { scheduleSync } from "./sync-scheduler";

/** Once set, it replaces every screen until the page is reloaded. */
export const recoveryMessage = createStore("");

export async function enterCounter({ user }: LoginResult) {
  try {
    await flushRuntimeState();
    await recoverCounterActivity();
  } catch (error) {
    return recoveryMessage.set(friendlyErrorText(error, "Saved cart could not be recovered. Reopen POS."));
  }
  signedInUser.set(user);
  showScreen("counter");
}

function showDepartureFailure(error: unknown) {
  recoveryMessage.set(
    friendlyErrorText(error, "Saved cart could not be confirmed. Reopen POS to recover it."),
  );
}

/** The register session, the cart and the held sales stay for whoever signs in next. */
export async function signOut() {
  try {
    await leaveCounter();
  } catch (error) {
    return showDepartureFailure(error);
  }
  forgetSalesLoad();
  updateRuntime({ lastReceipt: null });
  showScreen("login");
  signedInUser.set(null);
}

export async function exitApp() {
  try {
    // Nobody leaves a counter at which nobody is signed in.
    await (signedInUser.get() ? leaveCounter() : flushRuntimeState());
    await invokeLogged("pos_exit");
  } catch (error) {
    showDepartureFailure(error);
  }
}

export function registerOpened(session: RegisterSessionRecord) {
  debugRecord("register.opened", session);
  updateRuntime({ registerSession: session });
  showScreen("counter");
  flushRuntimeState().catch(ignore);
  scheduleSync("register-opened");
}

/** A cart left on the counter is cleared first, while its removal can still be logged. */
export async function closeRegister(session: RegisterSessionRecord, count: CashCount) {
  const { items, recoveryPending } = currentSale();
  if (recoveryPending) throw new Error("Verify the pending sale before clearing it.");
  if (items.length > 0 && runtime.get().registerSession) {
    const empty = newCurrentSale();
    await auditCartChange(empty, summarizeCartBasket(empty));
  }
  await closeRegisterSession(session, count);
  debugRecord("register.closed", session);
  // The cloud lists this register as in use until it hears of the close; it is still this till's.
  chosen.update({ registerId: session.registerId ?? "" });
  updateRuntime({ registerSession: null, currentSale: newCurrentSale() });
  showScreen("open-register");
  flushRuntimeState().catch(ignore);
}
