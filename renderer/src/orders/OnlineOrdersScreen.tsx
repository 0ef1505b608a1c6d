import "./orders.css";
import { useEffect, useRef, useState } from "react";
import { clamp, plural } from "../bridge/values";
import type { OnlineOrder, OrderStatus } from "../commands/online-order";
import { showScreen } from "../state/navigation";
import { runtime } from "../state/runtime";
import { requestManualRefresh } from "../state/sync-scheduler";
import {
  Card,
  EmptyState,
  type Option,
  Pagination,
  pageOf,
  Screen,
  ScreenHeader,
  SearchInput,
  Select,
  StatusBanner,
  useListKeys,
  useScreenRefresh,
  useStore,
} from "../ui";
import { OrderDetail } from "./OrderDetail";
import { OrderStatusBadge } from "./OrderStatusBadge";
import { advanceOrder, loadCachedOrders, orderWork, refreshOrders } from "./order-actions";
import { matchesOrder, totalText } from "./order-rules";

const PAGE_SIZE = 5;
const STATUS_FILTERS: Option<OrderStatus | "">[] = [
  { value: "", label: "All statuses" },
  { value: "NEW", label: "New" },
  { value: "CUSTOMER_REVIEW", label: "Customer review" },
  { value: "CUSTOMER_APPROVED_PARTIAL", label: "Approved partial" },
  { value: "ACCEPTED", label: "Accepted" },
  { value: "PREPARING", label: "Preparing" },
  { value: "READY", label: "Ready" },
  { value: "COMPLETED", label: "Completed" },
  { value: "REJECTED", label: "Rejected" },
  { value: "CANCELLED", label: "Cancelled" },
];

export function OnlineOrdersScreen() {
  const orders = useStore(runtime, "onlineOrders");
  const message = useStore(orderWork, "message");
  const [view, setView] = useState({ search: "", status: "" as OrderStatus | "", selectedId: "" });
  const searchInput = useRef<HTMLInputElement>(null);
  useEffect(() => void loadCachedOrders(), []);
  useScreenRefresh(refreshOrders);

  // The page shown is the one that holds the selected order.
  const matches = orders.filter((order) => matchesOrder(order, view.search, view.status));
  const position = Math.max(
    0,
    matches.findIndex(({ id }) => id === view.selectedId),
  );
  const selected: OnlineOrder | undefined = matches[position];
  const { rows, page, pages, first, last } = pageOf(matches, Math.floor(position / PAGE_SIZE) + 1, PAGE_SIZE);

  // An order that arrives must not slip under the operator's next Enter.
  if (selected && selected.id !== view.selectedId) setView({ ...view, selectedId: selected.id });

  const select = (at: number) =>
    setView({ ...view, selectedId: matches[clamp(at, 0, matches.length - 1)]?.id ?? "" });
  const filter = (change: Partial<typeof view>) => setView({ ...view, ...change, selectedId: "" });
  const advance = () => selected && advanceOrder(selected);
  const back = () => showScreen("counter");
  useListKeys({
    searchKey: "F2",
    searchInput,
    onClearSearch: () => filter({ search: "" }),
    onBack: back,
    onEnter: advance,
    onMove: (step) => select(position + step),
  });

  return (
    <Screen
      shortcuts={[
        { keys: "Esc", label: "Back", run: back },
        { keys: "F2", label: "Search", run: () => searchInput.current?.focus() },
        { keys: "F5", label: "Refresh", run: requestManualRefresh },
        { keys: "Enter", label: "Next Step", run: advance, disabled: !selected },
      ]}
    >
      <ScreenHeader title="Online Orders">
        <SearchInput
          ref={searchInput}
          className="order-search"
          placeholder="Search order, customer, or phone"
          value={view.search}
          onValue={(search) => filter({ search })}
        />
        <Select
          aria-label="Order status"
          options={STATUS_FILTERS}
          value={view.status}
          onValue={(status) => filter({ status })}
        />
      </ScreenHeader>
      <div className="split orders-layout">
        <Card flush aria-label="Orders">
          <div className="pick-list">
            {rows.map((order, index) => (
              <OrderCard
                key={order.id}
                order={order}
                selected={order === selected}
                onSelect={() => select(first - 1 + index)}
              />
            ))}
          </div>
          <Pagination
            page={page}
            pages={pages}
            onPage={(wanted) => select((wanted - 1) * PAGE_SIZE)}
            previous="Prev"
            position={`${page} / ${pages}`}
            summary={matches.length > 0 ? `${first}-${last} of ${matches.length}` : "0 orders"}
          />
        </Card>
        {selected ? (
          <OrderDetail key={selected.id} order={selected} />
        ) : (
          <NoOrders filtered={orders.length > 0} />
        )}
      </div>
      <StatusBanner variant="pending" message={message} onDismiss={() => orderWork.update({ message: "" })} />
    </Screen>
  );
}

function OrderCard({
  order,
  selected,
  onSelect,
}: {
  order: OnlineOrder;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    // A click leaves the focus where it is, so that Enter goes on to advance the order.
    <button
      type="button"
      aria-pressed={selected}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onSelect}
    >
      <span className="figure">
        <strong>#{order.id}</strong>
        <OrderStatusBadge status={order.status} />
      </span>
      <span>{[order.customerName, order.phone].filter(Boolean).join(" • ")}</span>
      <span className="figure">
        <small>{`${plural(order.items.length, "item")} • ${order.placedAt}`}</small>
        <strong>{totalText(order.items)}</strong>
      </span>
    </button>
  );
}

function NoOrders({ filtered }: { filtered: boolean }) {
  return (
    <Card>
      <EmptyState icon="bi-bag" title={filtered ? "No matching orders" : "No online orders yet"}>
        {filtered ? "No orders match the selected filters." : "Online orders will appear here when received."}
      </EmptyState>
    </Card>
  );
}
