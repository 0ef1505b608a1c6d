import { useState } from "react";
import type { OnlineOrder } from "../commands/online-order";
import { Badge, Button, Figure, Figures, Icon, Note, StatusBanner, useStore } from "../ui";
import { BranchTransferPanel } from "./BranchTransferPanel";
import { NotifyCustomerDialog } from "./NotifyCustomerDialog";
import { OrderItemsTable } from "./OrderItemsTable";
import { OrderStatusBadge } from "./OrderStatusBadge";
import { advanceOrder, isWaiting, orderWork, toggleAvailability } from "./order-actions";
import {
  availableItems,
  isClosed,
  isEditable,
  isTransferable,
  needsCustomerApproval,
  ORDER_ACTIONS,
  orderBlockReason,
  totalText,
} from "./order-rules";
import { showOrderOn } from "./partial-steps";

export function OrderDetail({ order }: { order: OnlineOrder }) {
  const [transferring, setTransferring] = useState(false);
  const closed = isClosed(order);

  return (
    <section className="card order-detail" aria-label={`Order #${order.id}`}>
      <header className="card-header">
        <div className="push">
          <h2>Order #{order.id}</h2>
          <small>{`${order.customerName} • ${order.paymentLabel}`}</small>
        </div>
        {order.syncState === "PENDING_UPLOAD" && <Badge icon="bi-clock-history">Pending upload</Badge>}
        <OrderStatusBadge status={order.status} />
        {isTransferable(order) && (
          <Button size="small" icon="bi-arrow-left-right" onClick={() => setTransferring(!transferring)}>
            {transferring ? "Cancel transfer" : "Transfer to branch"}
          </Button>
        )}
      </header>
      <div className="card-body">
        {transferring && isTransferable(order) && <BranchTransferPanel order={order} />}
        <div className="order-customer">
          <span className="icon-tile">{order.customerName.slice(0, 2).toUpperCase()}</span>
          <div>
            <p>
              <Icon name="phone" /> {order.phone || "—"}
            </p>
            <p>
              <Icon name="bi-geo-alt" /> {order.address}
            </p>
          </div>
          <Figures>
            <Figure label="Original total">{totalText(order.items)}</Figure>
            {!closed && <Figure label="Available total">{totalText(availableItems(order))}</Figure>}
          </Figures>
        </div>
        {order.note && (
          <Note icon="bi-chat-left-text" tone={closed ? "warning" : "info"}>
            {order.note}
          </Note>
        )}
        {needsCustomerApproval(order) && !closed && (
          <Note tone="warning">
            Unavailable items require customer approval before this order can be accepted.
          </Note>
        )}
        <OrderItemsTable
          items={order.items}
          onToggle={closed ? undefined : (item) => toggleAvailability(order, item)}
          lockedBecause={isEditable(order) ? undefined : "Items cannot be changed after order acceptance."}
        />
        <StatusBanner
          variant="danger"
          message={ORDER_ACTIONS[order.status].next && orderBlockReason(order)}
        />
      </div>
      {!closed && <OrderButtons order={order} />}
    </section>
  );
}

function OrderButtons({ order }: { order: OnlineOrder }) {
  const { changing, awaitingIds } = useStore(orderWork);
  const [notifying, setNotifying] = useState(false);
  const restingLabel = awaitingIds.includes(order.id)
    ? "Awaiting confirmation"
    : ORDER_ACTIONS[order.status].label;
  return (
    <footer className="dialog-footer">
      {isEditable(order) && (
        <>
          <Button icon="bi-chat-dots" onClick={() => setNotifying(true)}>
            Notify Customer
          </Button>
          <Button icon="bi-list-check" onClick={() => showOrderOn("online-partial-items", order)}>
            Partial Items
          </Button>
        </>
      )}
      <Button
        variant="success"
        keyHint="Enter"
        disabled={isWaiting(order) || orderBlockReason(order) !== ""}
        onClick={() => advanceOrder(order)}
      >
        {changing ? "Updating…" : restingLabel}
      </Button>
      {notifying && <NotifyCustomerDialog order={order} onClose={() => setNotifying(false)} />}
    </footer>
  );
}
