import { createStore } from "../bridge/store";
import { plural } from "../bridge/values";
import type { OutboxStatus } from "../commands/sync";

export interface SyncIndicator {
  label: string;
  summary: string;
  /** A run is queued or running. */
  syncing: boolean;
  /** The summary tells what the books may lack, which an owner marks dealt with. */
  booksGap?: boolean;
  /** The summary tells of a shop that no counter can lead, which an owner lets go on from here. */
  mayGoOn?: boolean;
}

export const syncIndicator = createStore<SyncIndicator>({
  label: "Online - Ready",
  summary: "Background sync will run when the POS is idle.",
  syncing: false,
});

export function settled(label: string, summary: string): SyncIndicator {
  return { label, summary, syncing: false, booksGap: false, mayGoOn: false };
}

export const OFFLINE = settled("Offline", "No internet connection. Sync will retry automatically.");
export const PULL_FAILED = settled("Pull failed", "Backend pull failed. App will retry in the background.");
export const COUNTER_NEEDS_ATTENTION = "Counter needs attention";
export const SYNCED = settled("Online - Synced", "All local changes are synced.");

/** Calls the handler whenever a run has ended. Returns the function that stops that. */
export function onSyncSettled(handler: () => void): () => void {
  return syncIndicator.subscribe(({ syncing }) => syncing || handler());
}

/** Why what waits cannot go yet, when only a cashier's sign-in can free it. */
function waitingFor({ cashiersToSignIn = [] }: OutboxStatus) {
  if (cashiersToSignIn.length === 0) return "";
  return ` ${cashiersToSignIn.join(", ")} must sign in again on this counter. Until then the saved activity, and the sales that wait behind it, remain queued.`;
}

/** Tells the most pressing thing about the outbox. */
export function describeOutbox(status: OutboxStatus, pullFailed = false): SyncIndicator {
  const { conflicts, failed, auditPending, archived } = status;
  const pending = status.queued + status.pending;
  const notice = [status.booksNotice, status.meshNotice].filter(Boolean).join(" ");
  if (notice) {
    return {
      ...settled(COUNTER_NEEDS_ATTENTION, notice),
      booksGap: Boolean(status.booksNotice),
      mayGoOn: Boolean(status.meshNotice && status.meshMayGoOn),
    };
  }
  if (!navigator.onLine || status.online === false) return OFFLINE;
  if (conflicts > 0) {
    return settled(
      `${conflicts} sync conflict`,
      `${plural(conflicts, "conflict")} need review before sync can finish.`,
    );
  }
  if (failed > 0)
    return settled(`${failed} sync failed`, `${plural(failed, "failed change")} waiting for retry.`);
  if (pending > 0) {
    return settled(
      `${pending} pending sync`,
      `${plural(pending, "local change")} waiting to upload.${waitingFor(status)}`,
    );
  }
  if (auditPending > 0) {
    return settled(
      `${auditPending} activity pending`,
      `${plural(auditPending, "cashier activity event")} saved on this device, awaiting server confirmation.${waitingFor(status)}`,
    );
  }
  if (archived > 0) {
    return settled(
      `${archived} archived / not synced`,
      `${archived} archived receipt(s) are retained locally and are NOT synced. Restore them to retry. Stock and totals were not adjusted.`,
    );
  }
  return pullFailed ? PULL_FAILED : SYNCED;
}
