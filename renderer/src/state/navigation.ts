import { debugRecord } from "../bridge/debug-log";
import { onlineOrdersAllowed } from "../bridge/permissions";
import { createStore } from "../bridge/store";
import { canOpenManagement, type MerchantUser } from "../commands/account";
import { runtime, updateRuntime } from "./runtime";
import { requestManualRefresh, startSyncScheduler } from "./sync-scheduler";
import type { ScreenId } from "./types";

export const signedInUser = createStore<MerchantUser | null>(null);

/** What the operator picked on one screen for another to show. */
export const chosen = createStore({ orderId: "", saleId: "", refundSaleId: "", registerId: "" });

export function activeScreen(): ScreenId {
  return runtime.get().activeScreen;
}

/** Nothing can be sold without a register session, so the counter then gives way to opening one. */
export function showScreen(target: ScreenId) {
  if (target !== "login" && !signedInUser.get()) return;
  const screen = target === "counter" && !runtime.get().registerSession ? "open-register" : target;
  debugRecord("screen.change", screen);
  updateRuntime({ activeScreen: screen });
  if (screen !== "login") startSyncScheduler();
}

/** The operator chose a section. Choosing the one already shown refreshes it. */
export async function navigate(target: ScreenId) {
  const from = activeScreen();
  if (target === from) return requestManualRefresh();
  if (target === "online-orders" && !onlineOrdersAllowed(signedInUser.get())) return;
  if (target === "inventory-receiving") {
    const allowed = await canOpenManagement().catch(() => false);
    if (!allowed || activeScreen() !== from) return;
  }
  debugRecord("nav.main", target);
  showScreen(target);
}

export function showRegister() {
  return navigate(runtime.get().registerSession ? "close-register" : "open-register");
}
