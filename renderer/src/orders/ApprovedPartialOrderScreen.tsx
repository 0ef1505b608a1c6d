import "./orders.css";
import type { OnlineOrder } from "../commands/online-order";
import { showScreen } from "../state/navigation";
import { Badge, Button, Card, EmptyState, Figure, Screen, ScreenHeader, useShortcuts } from "../ui";
import { availableItems, totalText, unavailableItems } from "./order-rules";
import { acceptPartialOrder } from "./partial-steps";

export function ApprovedPartialOrderScreen({ order }: { order: OnlineOrder }) {
  const kept = availableItems(order);
  const removed = unavailableItems(order);
  const back = () => showScreen("online-orders");
  const accept = () => acceptPartialOrder(order);
  useShortcuts({ Escape: back, Enter: accept });

  return (
    <Screen
      shortcuts={[
        { keys: "Esc", label: "Back", run: back },
        { keys: "Enter", label: "Accept Partial Order", run: accept },
      ]}
    >
      <ScreenHeader
        title="Customer Approved Partial Order"
        subtitle={`Order #${order.id} can now be accepted with unavailable items removed.`}
      >
        <Badge tone="success">Customer approved • pending upload</Badge>
      </ScreenHeader>
      <div className="split approved-items">
        <Card title="Items to prepare" icon="bi-bag-check">
          {kept.map((item) => (
            <Figure key={item.productId} label={`${item.quantity} x ${item.name}`}>
              {totalText([item])}
            </Figure>
          ))}
          {kept.length === 0 && <EmptyState icon="bi-bag" title="No items to prepare" />}
        </Card>
        <Card title="Removed items" icon="bi-bag-x">
          {removed.map((item) => (
            <Figure key={item.productId} label={item.name}>
              <Badge tone="danger">Unavailable</Badge>
            </Figure>
          ))}
          {removed.length === 0 && <EmptyState icon="check" title="No items removed" />}
        </Card>
      </div>
      <div className="row">
        <div className="order-totals">
          <Figure label="Approved total">{totalText(kept)}</Figure>
          <Figure label="Removed value">{totalText(removed)}</Figure>
        </div>
        <Button size="large" onClick={back}>
          Back
        </Button>
        <Button variant="success" size="large" keyHint="Enter" onClick={accept}>
          Accept Partial Order
        </Button>
      </div>
    </Screen>
  );
}
