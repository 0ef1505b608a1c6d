import { matchesSearch, sum } from "../bridge/values";
import type { OnlineOrder, OnlineOrderItem, OrderStatus } from "../commands/online-order";
import { formatMoney, formatNumber, roundMoney } from "../pricing";

export type ItemAvailability =
  "AVAILABLE" | "REMOVED" | "UNAVAILABLE" | "CHECK_BATCH" | "CHECK_STOCK" | "OUT_OF_STOCK" | "SHORT_STOCK";

/** The primary action of each stage, with the status that it sends. */
export const ORDER_ACTIONS: Record<OrderStatus, { label: string; next?: OrderStatus }> = {
  NEW: { label: "Accept / Check Availability", next: "ACCEPTED" },
  CUSTOMER_REVIEW: { label: "Waiting Customer Approval" },
  CUSTOMER_APPROVED_PARTIAL: { label: "Accept Partial Order", next: "ACCEPTED" },
  ACCEPTED: { label: "Start Preparing", next: "PREPARING" },
  PREPARING: { label: "Mark Ready", next: "READY" },
  READY: { label: "Handover", next: "COMPLETED" },
  HANDED_OVER: { label: "Complete", next: "COMPLETED" },
  COMPLETED: { label: "View" },
  REJECTED: { label: "Order Rejected" },
  CANCELLED: { label: "Order Cancelled" },
};

const BATCH_REASONS = ["BATCH_STOCK_UNAVAILABLE", "BATCH_ALLOCATION_INVALID"];
const RESERVATION_REASONS = [
  "RESERVATION_NOT_VERIFIED",
  "RESERVATION_QUANTITY_MISMATCH",
  "INVENTORY_UNAVAILABLE",
];

export function isClosed({ status }: OnlineOrder): boolean {
  return ["REJECTED", "CANCELLED", "COMPLETED"].includes(status);
}

export function isEditable({ status }: OnlineOrder): boolean {
  return ["NEW", "CUSTOMER_REVIEW", "CUSTOMER_APPROVED_PARTIAL"].includes(status);
}

export function isTransferable({ backendId, status }: OnlineOrder): boolean {
  return backendId !== "" && ["NEW", "ACCEPTED", "PREPARING"].includes(status);
}

export function availableItems(order: OnlineOrder): OnlineOrderItem[] {
  return order.items.filter((item) => !item.unavailable);
}

export function unavailableItems(order: OnlineOrder): OnlineOrderItem[] {
  return order.items.filter((item) => item.unavailable);
}

export function needsCustomerApproval(order: OnlineOrder): boolean {
  return unavailableItems(order).some((item) => !item.customerApprovedRemoval);
}

export function totalText(items: OnlineOrderItem[]): string {
  return formatMoney(roundMoney(sum(items, (item) => item.quantity * item.unitPrice)));
}

export function itemAvailability(item: OnlineOrderItem): ItemAvailability {
  if (item.unavailable) return item.customerApprovedRemoval ? "REMOVED" : "UNAVAILABLE";
  const reservation = item.reservationVerification;
  if (!reservation) {
    if (!item.stockKnown) return "CHECK_STOCK";
    if (item.availableStock <= 0) return "OUT_OF_STOCK";
    return item.availableStock < item.quantity ? "SHORT_STOCK" : "AVAILABLE";
  }
  const { verificationStatus, reservedQuantity, fulfillableQuantity, reasonCode } = reservation;
  const covered = Math.min(reservedQuantity, fulfillableQuantity) >= item.quantity;
  if (verificationStatus === "VERIFIED" && covered) return "AVAILABLE";
  if (BATCH_REASONS.includes(reasonCode)) return "CHECK_BATCH";
  if (RESERVATION_REASONS.includes(reasonCode) || fulfillableQuantity < 0) return "CHECK_STOCK";
  return fulfillableQuantity === 0 ? "OUT_OF_STOCK" : "SHORT_STOCK";
}

export const STOCK_TOO_LOW = "Stock is below the ordered quantity. Refresh stock before marking available.";

export function blocksMarkAvailable(item: OnlineOrderItem): boolean {
  return (
    item.unavailable &&
    !item.reservationVerification &&
    item.stockKnown &&
    item.availableStock < item.quantity
  );
}

function hasVerifiedStock({ reservationVerification: reservation, stockKnown }: OnlineOrderItem): boolean {
  return reservation ? reservation.fulfillableQuantity >= 0 : stockKnown;
}

/** Why the order may not advance; empty when it may. */
export function orderBlockReason(order: OnlineOrder): string {
  const items = availableItems(order);
  const reservation = order.reservationVerification;
  if (items.length === 0) return "No available items remain in this order.";
  if (reservation?.version === 1) {
    const verified = reservation.canFulfill && reservation.verificationStatus === "VERIFIED";
    return verified && items.every((item) => itemAvailability(item) === "AVAILABLE")
      ? ""
      : reservationProblem(items);
  }
  if (reservation) return "Order reservation could not be verified. Refresh the order before continuing.";
  if (!items.every(hasVerifiedStock)) {
    return "Stock has not been verified. Refresh and verify stock before continuing this order.";
  }
  const short = items.some((item) => item.availableStock < item.quantity);
  return short
    ? "Some items have insufficient stock. Review Partial Items before continuing this order."
    : "";
}

function reservationProblem(items: OnlineOrderItem[]): string {
  const anyHas = (codes: string[]) =>
    items.some((item) => codes.includes(item.reservationVerification?.reasonCode ?? ""));
  if (anyHas(RESERVATION_REASONS)) {
    return "This order's reserved stock could not be verified. Refresh the order. If this continues, support must check its original stock reservation.";
  }
  if (anyHas(BATCH_REASONS)) return "Batch details need review. Ask the owner to check batch and expiry.";
  return "Order reservation or eligible stock is unavailable. Review the affected items before continuing.";
}

export function matchesOrder(order: OnlineOrder, search: string, status: OrderStatus | ""): boolean {
  return (
    (!status || order.status === status) && matchesSearch(search, [order.id, order.customerName, order.phone])
  );
}

/** "1,200 tablets". */
export function quantityText(quantity: number, { sellingUnitSnapshot: unit }: OnlineOrderItem): string {
  const word = unit?.baseUnit.toLowerCase().replaceAll("_", " ") || "unit";
  return `${formatNumber(Math.trunc(quantity))} ${word}${quantity === 1 ? "" : "s"}`;
}

export function packingText({ quantity, sellingUnitSnapshot: unit }: OnlineOrderItem): string | undefined {
  const inPacks = unit && unit.factor > 1 && quantity % unit.factor === 0;
  return inPacks ? `Ordered packing: ${quantity / unit.factor} × ${unit.label}` : undefined;
}

export function customerUpdateText(order: OnlineOrder): string {
  const listed = (items: OnlineOrderItem[]) =>
    items.map((item) => `${item.quantity} x ${item.name}`).join(", ") || "None";
  return [
    `Order #${order.id} update:`,
    `Available items: ${listed(availableItems(order))}.`,
    `Unavailable items: ${listed(unavailableItems(order))}.`,
    `Available total: ${totalText(availableItems(order))}.`,
  ].join("\n");
}
