import "./management.css";
import { lazy, Suspense, useEffect, useState } from "react";
import { onWindowEvents } from "../bridge/events";
import { type ManagementModule, managementModules } from "../bridge/permissions";
import { ignore } from "../bridge/values";
import { readAuthSession } from "../commands/account";
import { EmptyState, LoadingState, StatusBanner, Tabs } from "../ui";
import { capitalize } from "./format";
import { InventoryModule } from "./inventory/InventoryModule";
import { loadMediaOrigin } from "./media";
import { moduleOfPath, WorkspaceNavigation } from "./navigation";
import { ProductsModule } from "./products/ProductsModule";

const PurchaseWorkspace = lazy(() => import("./purchases/PurchaseWorkspace"));

const ICONS = {
  products: "bi-box-seam",
  purchases: "bi-receipt",
  inventory: "bi-boxes",
  vendors: "bi-shop",
} as const;

/** The connection and the user's modules, read again whenever either may have changed. */
function useAccess() {
  const [online, setOnline] = useState(navigator.onLine);
  const [modules, setModules] = useState<ManagementModule[]>();
  useEffect(() => {
    async function read() {
      setOnline(navigator.onLine);
      setModules(managementModules(await readAuthSession().catch(() => null)));
    }
    read();
    loadMediaOrigin().catch(ignore);
    return onWindowEvents(["online", "offline", "focus"], read);
  }, []);
  return { online, modules };
}

export function ManagementWorkspace({ pharmacy }: { pharmacy: boolean }) {
  const { online, modules } = useAccess();
  const [chosen, choose] = useState<ManagementModule>("inventory");
  const [path, setPath] = useState("/purchases");
  const [error, setError] = useState("");

  if (!modules) return <LoadingState title="Loading inventory..." />;
  const current = [chosen, "inventory" as const, ...modules].find((module) => modules.includes(module));
  if (!current) return <EmptyState icon="lock" title="No management modules available for your role." />;

  const navigate = (target: string) => {
    if (!modules.includes(moduleOfPath(target)))
      return setError("You do not have permission for this module.");
    setPath(target);
    choose(moduleOfPath(target));
  };
  const showInventory = () =>
    modules.includes("inventory") ? choose("inventory") : setError("Inventory permission is required.");
  const modulePath = path.startsWith(`/${current}`) ? path : `/${current}`;

  return (
    <WorkspaceNavigation value={navigate}>
      <Tabs
        label="Management modules"
        choices={modules.map((module) => ({ value: module, label: capitalize(module), icon: ICONS[module] }))}
        value={current}
        disabled={!online}
        onValue={(module) => (module === "products" ? navigate("/products") : choose(module))}
      />
      {!online && (
        <StatusBanner
          variant="pending"
          message="Internet connection is required. Unsaved values are preserved. Saving is disabled until you reconnect; displayed records may be outdated."
        />
      )}
      <StatusBanner variant="danger" message={error} />
      <fieldset className="management-module" disabled={!online}>
        {current === "inventory" && (
          <InventoryModule pharmacy={pharmacy} canReceive={modules.includes("purchases")} />
        )}
        {current === "products" && (
          <ProductsModule
            pharmacy={pharmacy}
            editProductId={/[?&]editProduct=([^&]+)/.exec(modulePath)?.[1]}
            onAdjust={showInventory}
          />
        )}
        {(current === "purchases" || current === "vendors") && (
          <Suspense fallback={<LoadingState title="Loading purchases..." />}>
            <PurchaseWorkspace path={modulePath} />
          </Suspense>
        )}
      </fieldset>
    </WorkspaceNavigation>
  );
}
