import { debugHeading, debugText } from "../../bridge/debug-log";
import { ignore } from "../../bridge/values";
import {
  archiveSyncConflicts,
  readOutboxStatus,
  readSyncDebugSnapshot,
  retrySyncConflicts,
  type SyncDebugSnapshot,
} from "../../commands/sync";
import { scheduleSync } from "../../state/sync-scheduler";

const UNREADABLE = "Could not load conflicts. No records changed.";

export interface ArchiveRequest {
  ids: string[];
  restore: boolean;
}

function receiptIds({ outbox }: SyncDebugSnapshot, status: string): string[] {
  const receipts = outbox.filter((entry) => entry.eventType === "ACTIVATION_SALE" && entry.status === status);
  return [...new Set(receipts.map(({ id }) => id))];
}

/** Queues every conflict that can be tried again. Returns what to tell in the panel. */
export async function retryConflicts(): Promise<string> {
  const snapshot = await readSyncDebugSnapshot().catch(ignore);
  if (!snapshot) return UNREADABLE;
  const mutations = snapshot.mutations.filter(({ syncStatus }) => syncStatus === "CONFLICT");
  const ids = [
    ...new Set([...mutations.map((row) => row.clientMutationId), ...receiptIds(snapshot, "CONFLICT")]),
  ];
  if (ids.length === 0) {
    return `${debugHeading("sync.conflict.resolve")}\nNo retryable conflicts found. Other stock or receipt conflicts require reconciliation.`;
  }

  const queued = await retrySyncConflicts(ids).catch(ignore);
  if (queued === undefined) return "Conflict retry could not be saved. Original records are retained.";
  scheduleSync("conflict-retry");
  const status = await readOutboxStatus().catch(() => null);
  return [
    debugHeading("sync.conflict.retry"),
    `Queued ${queued} original transaction(s) for retry. This does not mark them resolved.`,
    debugText(status),
  ].join("\n");
}

/** The receipts that can be archived or restored, or a text that says why there are none. */
export async function findArchivable(restore: boolean): Promise<ArchiveRequest | string> {
  const snapshot = await readSyncDebugSnapshot().catch(ignore);
  if (!snapshot) return UNREADABLE;
  const ids = receiptIds(snapshot, restore ? "ARCHIVED_UNSYNCED" : "CONFLICT");
  if (ids.length > 0) return { ids, restore };
  return "No eligible rejected receipts. In-flight, confirmed, order-update and coordinator conflicts cannot be hard-cleared here.";
}

export async function archiveReceipts({ ids, restore }: ArchiveRequest, reason: string): Promise<string> {
  const count = await archiveSyncConflicts(ids, reason, restore);
  scheduleSync("manual");
  const outcome = restore
    ? "restored for review; press Retry Conflicts to resubmit"
    : "archived, NOT synced; stock/totals unchanged";
  return `${count} receipt(s) ${outcome}.`;
}
