import { invokeLogged } from "../bridge/native";

export interface OutboxStatus {
  queued: number;
  pending: number;
  failed: number;
  conflicts: number;
  auditPending: number;
  archived: number;
  online?: boolean;
}

export interface SyncDebugSnapshot {
  outbox: { id: string; eventType: string; status: string }[];
  mutations: { clientMutationId: string; syncStatus: string }[];
}

const NOTHING_WAITING = { queued: 0, pending: 0, failed: 0, conflicts: 0, auditPending: 0, archived: 0 };

export function syncOutbox() {
  return invokeLogged<{ failed: number }>("pos_sync_outbox");
}

export async function readOutboxStatus(): Promise<OutboxStatus> {
  return { ...NOTHING_WAITING, ...(await invokeLogged<Partial<OutboxStatus>>("pos_outbox_status")) };
}

export function readSyncDebugSnapshot() {
  return invokeLogged<SyncDebugSnapshot>("pos_sync_debug_snapshot");
}

/** Returns how many were queued again. */
export function retrySyncConflicts(ids: string[]) {
  return invokeLogged<number>("pos_retry_sync_conflicts", { ids });
}

/** Returns how many receipts changed. */
export function archiveSyncConflicts(ids: string[], reason: string, restore: boolean) {
  return invokeLogged<number>("pos_archive_sync_conflicts", { ids, reason, restore, confirmed: true });
}
