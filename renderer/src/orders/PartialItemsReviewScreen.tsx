import "./orders.css";
import { useState } from "react";
import { clamp } from "../bridge/values";
import type { OnlineOrder } from "../commands/online-order";
import { showScreen } from "../state/navigation";
import { Badge, Button, Card, Figure, Screen, ScreenHeader, useShortcuts } from "../ui";
import { OrderItemsTable } from "./OrderItemsTable";
import { availableItems, totalText, unavailableItems } from "./order-rules";
import { markCustomerApproved, toggleOnPage } from "./partial-steps";

export function PartialItemsReviewScreen({ order }: { order: OnlineOrder }) {
  const [position, setPosition] = useState(0);
  const selected = order.items.at(position);

  const back = () => showScreen("online-orders");
  const move = (step: number) => setPosition(clamp(position + step, 0, order.items.length - 1));
  const toggle = () => selected && toggleOnPage(order, selected);
  const notify = () => markCustomerApproved(order);
  useShortcuts({ Escape: back, ArrowUp: () => move(-1), ArrowDown: () => move(1), Enter: toggle, N: notify });

  return (
    <Screen
      shortcuts={[
        { keys: "Esc", label: "Back", run: back },
        { keys: "Enter", label: "Toggle Item", run: toggle },
        { keys: "N", label: "Notify Customer", run: notify },
      ]}
    >
      <ScreenHeader
        title="Partial Items Review"
        subtitle={`Order #${order.id} has ${unavailableItems(order).length} unavailable item(s). Confirm availability before notifying customer.`}
        before={
          <Button icon="back" onClick={back}>
            Back to Online Orders
          </Button>
        }
      >
        <Badge tone="warning">Pending customer approval</Badge>
      </ScreenHeader>
      <Card flush>
        <OrderItemsTable
          items={order.items}
          selected={selected}
          onToggle={(item) => toggleOnPage(order, item)}
        />
        <footer className="dialog-footer">
          <div className="order-totals">
            <Figure label="Original total">{totalText(order.items)}</Figure>
            <Figure label="Available total">{totalText(availableItems(order))}</Figure>
          </div>
          <Button onClick={back}>Cancel</Button>
          <Button variant="primary" keyHint="N" onClick={notify}>
            Notify Customer
          </Button>
        </footer>
      </Card>
    </Screen>
  );
}
