import { useEffect } from "react";
import { debugRecord } from "../bridge/debug-log";
import { onlineOrdersAllowed } from "../bridge/permissions";
import { listLocalOnlineOrders } from "../commands/orders";
import { CounterScreen } from "../counter/CounterScreen";
import { InventoryScreen } from "../management/InventoryScreen";
import { ApprovedPartialOrderScreen } from "../orders/ApprovedPartialOrderScreen";
import { OnlineOrdersScreen } from "../orders/OnlineOrdersScreen";
import { PartialItemsReviewScreen } from "../orders/PartialItemsReviewScreen";
import { CloseRegisterScreen } from "../register/CloseRegisterScreen";
import { OpenRegisterScreen } from "../register/OpenRegisterScreen";
import { SaleDetailScreen } from "../sales/history/SaleDetailScreen";
import { SalesHistoryScreen } from "../sales/history/SalesHistoryScreen";
import { ReceiptScreen } from "../sales/receipt/ReceiptScreen";
import { chosen, signedInUser } from "../state/navigation";
import { pollOnlineOrders, takePolledOrders } from "../state/order-list";
import { runtime } from "../state/runtime";
import { reloadSalesHistory } from "../state/sales-history";
import { onSyncSettled } from "../state/sync-indicator";
import type { ScreenId } from "../state/types";
import { usePageEvent, useScreenRefresh, useStore } from "../ui";
import { TopNavigation } from "./navigation/TopNavigation";

/** The frame around every screen but sign-in. It keeps the lists that several screens share fresh. */
export function Workspace({ screen }: { screen: ScreenId }) {
  const ordersAllowed = onlineOrdersAllowed(useStore(signedInUser));

  useEffect(() => {
    const reload = () => reloadSalesHistory().catch(recordAs("history.sync.refresh.error"));
    reload();
    return onSyncSettled(reload);
  }, []);
  useEffect(
    () => (ordersAllowed && screen !== "login" ? pollOnlineOrders() : undefined),
    [ordersAllowed, screen],
  );
  usePageEvent("brimvale:pos-profile-updated", (displayName) => signedInUser.update({ displayName }));
  useScreenRefresh(() => {
    reloadSalesHistory().catch(recordAs("refresh.sales.error"));
    if (ordersAllowed) listLocalOnlineOrders().then(takePolledOrders, recordAs("refresh.orders.error"));
  });

  return (
    <div className="workspace">
      <TopNavigation screen={screen} ordersAllowed={ordersAllowed} />
      <CurrentScreen screen={screen} />
    </div>
  );
}

function recordAs(event: string) {
  return (error: unknown) => debugRecord(event, { error });
}

/** A screen that has nothing to show gives way to the counter, and that to opening a register. */
function CurrentScreen({ screen }: { screen: ScreenId }) {
  const session = useStore(runtime, "registerSession");
  const receipt = useStore(runtime, "lastReceipt");
  const orders = useStore(runtime, "onlineOrders");
  const sales = useStore(runtime, "salesHistory");
  const { orderId, saleId } = useStore(chosen);
  const order = orders.find(({ id }) => id === orderId) ?? orders[0];
  const sale = sales.find((entry) => entry.saleId === saleId) ?? sales[0];

  if (screen === "online-orders") return <OnlineOrdersScreen />;
  if (screen === "inventory-receiving") return <InventoryScreen />;
  if (screen === "sales-history") return <SalesHistoryScreen />;
  if (screen === "receipt" && receipt) return <ReceiptScreen key={receipt.saleId} sale={receipt} />;
  if (screen === "sale-detail" && sale) return <SaleDetailScreen key={sale.saleId} sale={sale} />;
  if (screen === "online-partial-items" && order) return <PartialItemsReviewScreen order={order} />;
  if (screen === "online-approved-partial" && order) return <ApprovedPartialOrderScreen order={order} />;
  if (screen === "open-register" || !session) return <OpenRegisterScreen />;
  return screen === "close-register" ? <CloseRegisterScreen session={session} /> : <CounterScreen />;
}
