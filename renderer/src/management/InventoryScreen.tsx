import { lazy, Suspense } from "react";
import { hasNativeShell } from "../bridge/native";
import { readPharmacyStatus } from "../commands/catalog";
import { navigate } from "../state/navigation";
import { requestManualRefresh } from "../state/sync-scheduler";
import { EmptyState, isTypingTarget, LoadingState, Screen, useLoaded, useShortcuts } from "../ui";
import { ManagementWorkspace } from "./ManagementWorkspace";

const SampleReceiving = lazy(() => import("../preview/SampleReceiving"));

const back = () => navigate("counter");

export function InventoryScreen() {
  // Escape in a field must not throw a half-entered purchase away.
  useShortcuts({ Escape: (event) => !isTypingTarget(event.target) && back() });
  const shortcuts = [
    { keys: "Esc", label: "Back", run: back },
    { keys: "F5", label: "Refresh", run: requestManualRefresh },
  ];
  return (
    <Screen shortcuts={shortcuts} className="management">
      <Content />
    </Screen>
  );
}

function Content() {
  const { value: status, loading } = useLoaded(readPharmacyStatus);
  if (loading) return <LoadingState title="Loading inventory..." />;
  if (!status)
    return (
      <EmptyState icon="store" title="Store configuration could not be loaded. Sync and reopen inventory." />
    );
  if (status.configKnown === false)
    return <EmptyState icon="store" title="Store configuration is not ready. Sync and reopen inventory." />;
  if (status.enabled || hasNativeShell()) return <ManagementWorkspace pharmacy={status.enabled} />;
  return (
    <Suspense>
      <SampleReceiving />
    </Suspense>
  );
}
