import { debugRecord } from "../bridge/debug-log";
import { onPageEvent, onWindowEvents, raise } from "../bridge/events";
import { followCounterNotices } from "./counter-notices";
import { OFFLINE, syncIndicator } from "./sync-indicator";
import { runSync, type SyncOutcome } from "./sync-run";
import { idleForMs, watchUserActivity } from "./user-activity";

const BACK_OFF_MS = [10_000, 15_000, 30_000, 60_000, 120_000, 300_000];
const ACTIVE_USER_MS = 20_000;
const DEBOUNCE_MS = 1500;
const CLEAN_INTERVAL_MS = 300_000;

/** These come in bursts, which should cost one run. */
const DEBOUNCED = [
  "initial-login",
  "register-opened",
  "sale-complete",
  "order-status",
  "stock-conflict",
  "online",
  "management-update",
] as const;

export type SyncReason =
  | (typeof DEBOUNCED)[number]
  | "manual"
  | "conflict-retry"
  | "inventory-adjustment"
  | "purchase-receiving"
  | "auto";

let started = false;
let paused = false;
let inFlight = false;
let followUp: SyncReason | undefined;
let failureStep = 0;
let autoTimer: ReturnType<typeof setTimeout> | undefined;
let debounceTimer: ReturnType<typeof setTimeout> | undefined;

function isDebounced(reason: SyncReason): boolean {
  return DEBOUNCED.some((debounced) => debounced === reason);
}

/** Starts the automatic runs. They go on until the page is reloaded. */
export function startSyncScheduler() {
  if (started) return;
  started = true;
  scheduleAutoSync(CLEAN_INTERVAL_MS);
  watchUserActivity();
  followCounterNotices();
  onWindowEvents(["online"], () => scheduleSync("online"));
  onPageEvent("brimvale:management-cache-pending", () => {
    const summary = "Saved online. Refreshing local product and stock data.";
    syncIndicator.update({ label: "Local update pending", summary, syncing: true });
    scheduleSync("management-update");
  });
}

export function scheduleSync(reason: SyncReason = "manual") {
  if (paused) return;
  if (!isDebounced(reason)) return void runSyncCycle(reason);

  const summary =
    reason === "initial-login"
      ? "Preparing local products and inventory in the background."
      : "Sync will run quietly in the background.";
  syncIndicator.update({ label: "Sync queued", summary, syncing: true });
  clearTimeout(debounceTimer);
  debounceTimer = setTimeout(() => runSyncCycle(reason), DEBOUNCE_MS);
}

/** F5: sync now, and let the screen read its data again. */
export function requestManualRefresh() {
  scheduleSync("manual");
  raise("brimvale:screen-refresh");
}

/** Starts no run until the returned function is called. */
export function pauseSync(): () => void {
  paused = true;
  followUp = undefined;
  clearTimeout(autoTimer);
  clearTimeout(debounceTimer);
  return () => {
    paused = false;
    if (!inFlight) syncIndicator.update({ syncing: false });
    if (started) scheduleAutoSync(CLEAN_INTERVAL_MS);
  };
}

function scheduleAutoSync(delayMs: number) {
  if (paused) return;
  clearTimeout(autoTimer);
  autoTimer = setTimeout(() => runSyncCycle("auto"), delayMs);
}

async function runSyncCycle(reason: SyncReason) {
  if (paused) return;
  if (reason === "auto" && idleForMs() < ACTIVE_USER_MS) {
    debugRecord("sync.worker.skip.activeUser", { reason, idleForMs: idleForMs() });
    return scheduleAutoSync(ACTIVE_USER_MS);
  }
  if (inFlight) {
    debugRecord("sync.worker.skip.inFlight", { reason });
    if (reason === "manual" || isDebounced(reason)) followUp = reason;
    return;
  }
  if (!navigator.onLine) {
    syncIndicator.update(OFFLINE);
    return scheduleAutoSync(BACK_OFF_MS[failureStep]);
  }

  inFlight = true;
  scheduleAutoSync(delayAfter(await runSync(reason, () => paused)));
  inFlight = false;
  const next = followUp;
  followUp = undefined;
  if (next) scheduleSync(next);
}

function delayAfter(outcome: SyncOutcome): number {
  const nextStep = Math.min(failureStep + 1, BACK_OFF_MS.length - 1);
  switch (outcome.kind) {
    case "conflicts-only":
      return BACK_OFF_MS[0];
    case "pulled":
      return CLEAN_INTERVAL_MS;
    case "failed":
      failureStep = nextStep;
      return BACK_OFF_MS[failureStep];
    case "uploaded":
      failureStep = outcome.someFailed ? nextStep : 0;
      return outcome.workLeft ? BACK_OFF_MS[failureStep] : CLEAN_INTERVAL_MS;
  }
}
