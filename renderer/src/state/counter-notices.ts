import { listenNativeEvent } from "../bridge/native";
import { readOutboxStatus } from "../commands/sync";
import { COUNTER_NEEDS_ATTENTION, describeOutbox, syncIndicator } from "./sync-indicator";

/**
 * Keeps what the owner must hear of this counter on the sync status between runs: the core says every ten
 * seconds that the counter's part of the shop runs, and a notice may have come or gone since.
 */
export function followCounterNotices(): () => void {
  return listenNativeEvent("brimvale-mesh-ready", () => void showNoticeChanges());
}

async function showNoticeChanges() {
  const status = await readOutboxStatus().catch(() => undefined);
  const shown = syncIndicator.get();
  if (!status || shown.syncing) return;
  const described = describeOutbox(status);
  const hasNotice = described.label === COUNTER_NEEDS_ATTENTION;
  const showsNotice = shown.label === COUNTER_NEEDS_ATTENTION;
  if (hasNotice ? described.summary !== shown.summary : showsNotice) syncIndicator.update(described);
}
