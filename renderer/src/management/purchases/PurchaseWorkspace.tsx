import "./purchases.css";
import { use } from "react";
import { errorText } from "../../bridge/errors";
import { LoadingState } from "../../ui";
import { RetryBanner } from "../common/controls";
import { useRemote } from "../hooks";
import { WorkspaceNavigation } from "../navigation";
import { cloud } from "../requests";
import { PendingReturnGate } from "../returns/PendingReturnGate";
import type { ManagementStore } from "../types";
import { VendorEditPage } from "../vendors/VendorEditPage";
import { VendorsScreen } from "../vendors/VendorsScreen";
import { PurchaseReceivingScreen } from "./PurchaseReceivingScreen";
import { ReceivingHistoryScreen } from "./ReceivingHistoryScreen";

/** The purchase and vendor screens, once the store is known. */
export default function PurchaseWorkspaceRoot({ path }: { path: string }) {
  const navigate = use(WorkspaceNavigation);
  const store = useRemote(() => cloud.get<ManagementStore>("/merchant/store"));
  if (store.loading) return <LoadingState title="Loading store..." />;
  if (store.error) {
    const message = /permission|API error 403/.test(errorText(store.error))
      ? "Your account does not have access to this store workspace."
      : "Unable to verify your store. Please retry.";
    return <RetryBanner error={message} label="Retry" onRetry={store.reload} />;
  }

  const vendorEdit = /^\/vendors\/(?:new|([^/]+)\/edit)/.exec(path);
  if (vendorEdit)
    return <VendorEditPage key={path} vendorId={vendorEdit[1]} onDone={() => navigate("/vendors")} />;
  if (path.startsWith("/vendors")) return <VendorsScreen />;
  if (path.startsWith("/purchases/returns")) return <PendingReturnGate />;
  return path.startsWith("/purchases/history") ? <ReceivingHistoryScreen /> : <PurchaseReceivingScreen />;
}
