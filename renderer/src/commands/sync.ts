import { invokeLogged } from "../bridge/native";

export interface OutboxStatus {
  queued: number;
  pending: number;
  failed: number;
  conflicts: number;
  auditPending: number;
  archived: number;
  online?: boolean;
  /** What the owner must hear of this counter's part among the shop's counters. */
  meshNotice?: string;
  /** What this counter's books may lack, until an owner has marked it dealt with. */
  booksNotice?: string;
  /** The owner may let the shop go on from this counter without the sales no copy of its log holds. */
  meshMayGoOn?: boolean;
  /** Cashiers whose saved sign-in the cloud turned away: what they saved waits for them to sign in again. */
  cashiersToSignIn?: string[];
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

export function markBooksGapDealtWith() {
  return invokeLogged<null>("pos_mark_books_gap_dealt_with");
}

export function goOnWithoutLostSales() {
  return invokeLogged<null>("pos_go_on_without_lost_sales");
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

export interface LicensedSale {
  requestId: string;
  receiptNo: string;
  /** When the shop's log took it, "YYYY-MM-DD HH:MM:SS" in UTC. */
  soldAt: string;
  amount: number;
  conflict: string | null;
}

/** A counter of the mesh whose open sales hold up the stock refreshes. */
export interface HoldingCounter {
  nodeId: string;
  registerId: string;
  isThisCounter: boolean;
  openSales: number;
  heardAt: number | null;
  silentMs: number;
  /** Silent for a day as watched from here; only then are its sales listed. */
  lost: boolean;
  sales: LicensedSale[];
}

export function listLostCounters() {
  return invokeLogged<HoldingCounter[]>("pos_list_lost_counters");
}

/** Returns how many sales were set aside. */
export function settleLostCounter(nodeId: string, reason: string) {
  return invokeLogged<number>("pos_settle_lost_counter", { nodeId, reason, confirmed: true });
}
