import {
  firstText,
  isObject,
  type JsonObject,
  listOrEmpty,
  numberOrZero,
  objectOrEmpty,
  optionalNumber,
  textOrEmpty,
} from "../bridge/values";
import { type CartLine, formatTimeLabel } from "../pricing";
import { unitChoicesOf } from "./sales";

/** In the order in which an order can reach them. */
export const ORDER_STAGES = [
  "NEW",
  "CUSTOMER_REVIEW",
  "CUSTOMER_APPROVED_PARTIAL",
  "ACCEPTED",
  "PREPARING",
  "READY",
  "HANDED_OVER",
  "COMPLETED",
  "CANCELLED",
  "REJECTED",
] as const;

export type OrderStatus = (typeof ORDER_STAGES)[number];

export interface OnlineOrderItem extends CartLine {
  orderItemId?: string;
  availableStock: number;
  stockKnown: boolean;
  unavailable: boolean;
  customerApprovedRemoval: boolean;
  sellingUnitSnapshot?: { factor: number; label: string; baseUnit: string };
  reservationVerification?: {
    reservedQuantity: number;
    fulfillableQuantity: number;
    freeStockQuantity?: number;
    verificationStatus: string;
    reasonCode: string;
  };
}

export interface OnlineOrder {
  /** The number that people know the order by. */
  id: string;
  backendId: string;
  customerName: string;
  phone: string;
  address: string;
  placedAt: string;
  paymentLabel: string;
  status: OrderStatus;
  note: string;
  syncState: "PENDING_UPLOAD" | "SYNCED";
  /** This copy holds a step that was never sent, so the cloud's status replaces it at a refresh. */
  changedOnPage?: boolean;
  reservationVerification?: { version: number; canFulfill: boolean; verificationStatus: string };
  items: OnlineOrderItem[];
}

const STATUS_ALIASES: Record<string, OrderStatus> = {
  DELIVERED: "HANDED_OVER",
  CONFIRMED: "ACCEPTED",
  IN_PROGRESS: "PREPARING",
};

const PAYMENT_LABELS: Record<string, string> = {
  CASH_ON_DELIVERY: "Cash on Delivery",
  CASH_ON_PICKUP: "Cash on Pickup",
  ONLINE: "Paid online",
  "": "Payment pending",
};

function pageOrderStatus(value: unknown): OrderStatus {
  const status = textOrEmpty(value).toUpperCase();
  return ORDER_STAGES.find((stage) => stage === status) ?? STATUS_ALIASES[status] ?? "NEW";
}

function orderPaymentLabel(method: string): string {
  return PAYMENT_LABELS[method] ?? method.replaceAll("_", " ");
}

function orderTimeText(time: string): string {
  return formatTimeLabel(new Date(time)) || "Just now";
}

/** The page's form of an order in any of the cloud's shapes; nothing for one without an id. */
export function normalizeOnlineOrder(value: unknown): OnlineOrder | undefined {
  const order = objectOrEmpty(value);
  const backendId = firstText(order.id, order.orderId);
  const id = firstText(order.orderNumber, backendId);
  if (!id) return undefined;

  const status = pageOrderStatus(order.status);
  const delivery = [order.deliveryLine1, order.deliveryLine2, order.deliveryCity].map(textOrEmpty);
  const reservation = order.reservationVerification;
  return {
    id,
    backendId,
    customerName: firstText(order.customerName, order.deliveryName, "Customer"),
    phone: firstText(order.customerPhone, order.deliveryPhone),
    address: firstText(delivery.filter(Boolean).join(", "), order.address, "Pickup / counter handover"),
    placedAt: orderTimeText(firstText(order.placedAt, order.createdAt, order.updatedAt)),
    paymentLabel: orderPaymentLabel(textOrEmpty(order.paymentMethod)),
    status,
    note: firstText(order.customerNotes, order.merchantNotes),
    syncState: order.syncState === "PENDING_UPLOAD" ? "PENDING_UPLOAD" : "SYNCED",
    reservationVerification: isObject(reservation)
      ? {
          version: numberOrZero(reservation.version),
          canFulfill: reservation.canFulfill === true,
          verificationStatus: textOrEmpty(reservation.verificationStatus),
        }
      : undefined,
    items: listOrEmpty(order.items).map((item, at) =>
      normalizeItem(objectOrEmpty(item), `${id}-item-${at}`, status),
    ),
  };
}

function normalizeItem(item: JsonObject, fallbackId: string, status: OrderStatus): OnlineOrderItem {
  const product = objectOrEmpty(item.product);
  const stock = optionalNumber(item.availableStock) ?? optionalNumber(product.stock);
  const markedUnavailable = item.itemStatus === "UNAVAILABLE";
  return {
    productId: firstText(item.productId, item.id, fallbackId),
    orderItemId: textOrEmpty(item.id) || undefined,
    name: firstText(item.productName, item.name, product.name, "Order item"),
    sku: firstText(item.skuSnapshot, item.sku, product.sku),
    quantity: numberOrZero(item.quantity) || numberOrZero(item.orderedQuantity) || 1,
    unitPrice: optionalNumber(item.finalUnitPrice) ?? numberOrZero(item.unitPrice),
    discountAmount: numberOrZero(item.discountAmount),
    availableStock: stock ?? 0,
    stockKnown: stock !== undefined,
    unavailable: markedUnavailable || optionalNumber(item.fulfilledQuantity) === 0,
    customerApprovedRemoval: markedUnavailable && status === "CUSTOMER_APPROVED_PARTIAL",
    sellingUnitSnapshot: sellingUnit(objectOrEmpty(item.sellingUnitSnapshot)),
    reservationVerification: itemReservation(item.reservationVerification),
    ...unitChoicesOf(item),
  };
}

function sellingUnit(unit: JsonObject): OnlineOrderItem["sellingUnitSnapshot"] {
  const factor = numberOrZero(unit.factor);
  const label = textOrEmpty(unit.label);
  const usable = Number.isSafeInteger(factor) && factor > 0 && label;
  return usable ? { factor, label, baseUnit: textOrEmpty(unit.baseUnit) } : undefined;
}

function itemReservation(record: unknown): OnlineOrderItem["reservationVerification"] {
  if (!isObject(record)) return undefined;
  return {
    reservedQuantity: optionalNumber(record.reservedQuantity) ?? -1,
    fulfillableQuantity: optionalNumber(record.fulfillableQuantity) ?? -1,
    freeStockQuantity: optionalNumber(record.freeStockQuantity),
    verificationStatus: textOrEmpty(record.verificationStatus),
    reasonCode: textOrEmpty(record.reasonCode),
  };
}
