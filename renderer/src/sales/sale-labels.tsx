import { readPharmacyStatus } from "../commands/catalog";
import type { SyncState } from "../commands/sales";
import { Badge, type IconName, type Tone, useLoaded } from "../ui";

export const SYNC_STATES: Record<SyncState, { label: string; tone: Tone; icon: IconName }> = {
  PENDING_UPLOAD: { label: "Pending upload", tone: "warning", icon: "bi-clock-history" },
  SYNCED: { label: "Synced", tone: "success", icon: "bi-check-lg" },
  FAILED_SYNC: { label: "Failed sync", tone: "danger", icon: "bi-exclamation-lg" },
  ARCHIVED_UNSYNCED: { label: "Archived / not synced", tone: "neutral", icon: "bi-dot" },
};

export function SyncStateBadge({ state = "PENDING_UPLOAD" }: { state?: SyncState }) {
  const { tone, icon } = SYNC_STATES[state];
  return (
    <Badge tone={tone} icon={icon} className={state.toLowerCase().replaceAll("_", "-")}>
      {state.replaceAll("_", " ")}
    </Badge>
  );
}

/** False until the store's configuration says otherwise. */
export function usePharmacyMode(): boolean {
  return useLoaded(readPharmacyStatus).value?.enabled === true;
}
