import type { OnlineOrderItem } from "../commands/online-order";
import { formatMoney, formatNumber, unitSelectionText } from "../pricing";
import { usePharmacyMode } from "../sales/sale-labels";
import { Badge, Button, classes, numeric, Table } from "../ui";
import {
  blocksMarkAvailable,
  type ItemAvailability,
  itemAvailability,
  packingText,
  quantityText,
  STOCK_TOO_LOW,
  totalText,
} from "./order-rules";

interface OrderItemsTableProps {
  items: OnlineOrderItem[];
  /** Without it the table is read-only. */
  onToggle?: (item: OnlineOrderItem) => void;
  /** Why no item can be changed. */
  lockedBecause?: string;
  selected?: OnlineOrderItem;
}

export function OrderItemsTable({ items, onToggle, lockedBecause, selected }: OrderItemsTableProps) {
  const quantityHead = usePharmacyMode() ? "Qty" : "Qty/Wt";
  const liveColumns = [
    { ...numeric("Free Stock"), title: "Free store stock, excluding order reservations" },
    "Status",
    numeric("Action"),
  ];
  return (
    <Table
      label="Order items"
      className="order-items"
      columns={[
        "Item",
        numeric(onToggle ? quantityHead : `Ordered ${quantityHead}`),
        numeric("Amount"),
        ...(onToggle ? liveColumns : []),
      ]}
    >
      {items.map((item) => {
        const availability = itemAvailability(item);
        const lacking = item.unavailable || availability === "OUT_OF_STOCK" || availability === "SHORT_STOCK";
        const obstacle = lockedBecause ?? (blocksMarkAvailable(item) ? STOCK_TOO_LOW : undefined);
        return (
          <tr
            key={item.orderItemId ?? item.productId}
            className={classes(item === selected && "selected", onToggle && lacking && "flagged")}
          >
            <td>
              <strong>{item.name}</strong>
              <small>
                {[item.sku, formatMoney(item.unitPrice), unitSelectionText(item)].filter(Boolean).join(" • ")}
              </small>
            </td>
            <td className="numeric" title={packingText(item)}>
              {quantityText(item.quantity, item)}
            </td>
            <td className="numeric">{totalText([item])}</td>
            {onToggle && (
              <>
                <td className="numeric">{freeStockText(item)}</td>
                <td>
                  <AvailabilityBadge availability={availability} />
                </td>
                <td className="numeric">
                  <Button
                    size="small"
                    disabled={obstacle !== undefined}
                    title={obstacle}
                    onClick={() => onToggle(item)}
                  >
                    {item.unavailable ? "Mark available" : "Mark unavailable"}
                  </Button>
                </td>
              </>
            )}
          </tr>
        );
      })}
    </Table>
  );
}

function freeStockText({ reservationVerification, stockKnown, availableStock }: OnlineOrderItem): string {
  const free = reservationVerification?.freeStockQuantity ?? (stockKnown ? availableStock : undefined);
  return free === undefined ? "—" : formatNumber(free);
}

function AvailabilityBadge({ availability }: { availability: ItemAvailability }) {
  const doubtful = availability.startsWith("CHECK_");
  const problem = doubtful
    ? ({ tone: "warning", icon: "bi-question-lg" } as const)
    : ({ tone: "danger", icon: "bi-exclamation-lg" } as const);
  return (
    <Badge {...(availability === "AVAILABLE" ? { tone: "success", icon: "check" } : problem)}>
      {availability === "CHECK_BATCH" ? "Batch verification required" : availability.replaceAll("_", " ")}
    </Badge>
  );
}
