import { debugRecord, isDebugEnabled } from "../bridge/debug-log";
import { errorText } from "../bridge/errors";
import { raise } from "../bridge/events";
import { plural } from "../bridge/values";
import { type OutboxStatus, readOutboxStatus, readSyncDebugSnapshot, syncOutbox } from "../commands/sync";
import { announceCatalogUpdate } from "./catalog-updates";
import { describeOutbox, PULL_FAILED, type SyncIndicator, settled, syncIndicator } from "./sync-indicator";

/** How a run ended, from which the scheduler decides when to run again. */
export type SyncOutcome =
  | { kind: "conflicts-only" | "pulled" | "failed" }
  | { kind: "uploaded"; someFailed: boolean; workLeft: boolean };

const STATUS_UNAVAILABLE = settled(
  "Sync status unavailable",
  "Backend update finished, but local sync status could not be verified. Status will be retried.",
);

function workIn(status: OutboxStatus): number {
  return status.queued + status.pending + status.failed;
}

/** One run, told step by step through the indicator. Never throws. */
export async function runSync(reason: string, isPaused: () => boolean): Promise<SyncOutcome> {
  syncIndicator.update(
    reason === "manual"
      ? { label: "Online syncing", summary: "Checking local changes and backend updates.", syncing: true }
      : { summary: "Background sync is running.", syncing: true },
  );
  try {
    syncIndicator.update({ summary: "Checking local outbox queue." });
    const status = await readStatus(reason);
    const work = workIn(status);
    if (status.conflicts > 0) await recordSnapshot("sync.conflict.snapshot");

    if (status.conflicts > 0 && work === 0 && reason !== "manual" && reason !== "management-update") {
      syncIndicator.update(describeOutbox(await readOutboxStatus().catch(() => status)));
      return { kind: "conflicts-only" };
    }
    return work === 0 && reason === "auto" ? await pullOnly() : await uploadAndPull(reason, work, isPaused);
  } catch (error) {
    debugRecord("sync.worker.error", error);
    const label =
      errorText(error)
        .replace(/^Error:\s*/, "")
        .slice(0, 48) || "Sync failed";
    await refreshSyncStatus("error", true, settled(label, "Sync failed. App will retry automatically."));
    return { kind: "failed" };
  }
}

async function pullOnly(): Promise<SyncOutcome> {
  syncIndicator.update({ summary: "Pulling backend changes." });
  let failed = false;
  try {
    debugRecord("sync.delta.result", await syncOutbox());
    announceCatalogUpdate({ databaseUpdated: true });
  } catch (error) {
    debugRecord("sync.delta.error", error);
    failed = true;
  }
  await refreshSyncStatus("auto.afterDelta", failed, failed ? PULL_FAILED : STATUS_UNAVAILABLE);
  return { kind: failed ? "failed" : "pulled" };
}

async function uploadAndPull(reason: string, work: number, isPaused: () => boolean): Promise<SyncOutcome> {
  await recordSnapshot("sync.before.snapshot");
  const uploading = `Uploading ${plural(work, "local change")} and pulling backend updates.`;
  syncIndicator.update({ summary: work === 0 ? "Pulling backend changes." : uploading });

  // A run uploads a bounded batch. Asked by hand, go on for as long as the backlog shrinks.
  let result: { failed: number };
  let status: OutboxStatus;
  let backlog = work;
  let shrank: boolean;
  do {
    result = await syncOutbox();
    status = await readOutboxStatus();
    shrank = status.queued + status.pending < backlog;
    backlog = status.queued + status.pending;
  } while (reason === "manual" && !result.failed && !isPaused() && backlog > 0 && shrank);

  announceCatalogUpdate({ databaseUpdated: true });
  if (reason === "manual") raise("brimvale:screen-refresh");
  debugRecord("sync.push.result", result);
  await recordSnapshot("sync.after.snapshot");
  syncIndicator.update(describeOutbox(status));
  return { kind: "uploaded", someFailed: result.failed > 0, workLeft: workIn(status) > 0 };
}

async function readStatus(reason: string): Promise<OutboxStatus> {
  const status = await readOutboxStatus();
  debugRecord("sync.worker.status", { reason, status });
  return status;
}

async function refreshSyncStatus(reason: string, pullFailed: boolean, whenUnreadable: SyncIndicator) {
  const indicator = await readStatus(reason).then(
    (status) => describeOutbox(status, pullFailed),
    () => whenUnreadable,
  );
  syncIndicator.update(indicator);
}

async function recordSnapshot(event: string) {
  if (isDebugEnabled()) debugRecord(event, await readSyncDebugSnapshot().catch((error) => ({ error })));
}
