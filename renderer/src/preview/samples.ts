import type { CounterProduct } from "../pricing";
import type { StockTransfer } from "../state/types";

const PRODUCTS: [name: string, sku: string, price: number, stock: number][] = [
  ["Fresh Milk 1L", "MILK-1L", 280, 48],
  ["Sandwich Bread", "BREAD-L", 190, 24],
  ["Farm Eggs (12)", "EGGS-12", 360, 30],
  ["Basmati Rice 1kg", "RICE-1KG", 420, 36],
  ["Black Tea 190g", "TEA-190", 495, 22],
  ["Cooking Oil 1L", "OIL-1L", 585, 18],
  ["Dishwash Bar", "DISH-BAR", 95, 40],
  ["Laundry Powder 1kg", "WASH-1KG", 540, 15],
];

export const SAMPLE_PRODUCTS: CounterProduct[] = PRODUCTS.map(([name, sku, price, stock], index) => ({
  id: `preview-${sku.toLowerCase()}`,
  name,
  sku,
  barcode: `200000000001${index}`,
  unitPrice: price,
  retailPrice: price,
  salePrice: price,
  stock,
}));

export const SAMPLE_REGISTER = {
  id: "preview-register-1",
  storeId: "preview-store",
  name: "Counter 1 - Preview",
  status: "AVAILABLE",
  deviceId: "browser-preview",
  currentSessionId: null,
};

function minutesAgo(minutes: number): string {
  return new Date(Date.now() - minutes * 60_000).toISOString();
}

function orderItem(product: number, quantity: number, itemStatus = "AVAILABLE") {
  const { id, name, sku, barcode, unitPrice, stock } = SAMPLE_PRODUCTS[product];
  return {
    id: `${id}-line`,
    productId: id,
    name,
    sku,
    barcode,
    quantity,
    unitPrice,
    availableStock: stock,
    itemStatus,
  };
}

const ORDERS = [
  {
    minutes: 12,
    status: "NEW",
    syncState: "SYNCED",
    customerName: "Sana Malik",
    paymentMethod: "Cash on delivery",
    items: [orderItem(0, 2), orderItem(1, 1)],
  },
  {
    minutes: 34,
    status: "CUSTOMER_REVIEW",
    syncState: "PENDING_UPLOAD",
    customerName: "Omar Farooq",
    paymentMethod: "EasyPaisa",
    items: [orderItem(3, 2), orderItem(5, 1, "UNAVAILABLE")],
  },
  {
    minutes: 58,
    status: "ACCEPTED",
    syncState: "SYNCED",
    customerName: "Hira Shah",
    paymentMethod: "Card",
    items: [orderItem(4, 1)],
  },
  {
    minutes: 87,
    status: "PREPARING",
    syncState: "LOCAL_ONLY",
    customerName: "Usman Ali",
    paymentMethod: "Credit",
    items: [orderItem(2, 2), orderItem(6, 3)],
  },
  {
    minutes: 128,
    status: "READY",
    syncState: "SYNCED",
    customerName: "Zara Noor",
    paymentMethod: "Cash on pickup",
    items: [orderItem(7, 1)],
  },
];

/** In the shape in which the cloud sends orders. */
export const SAMPLE_ORDERS = ORDERS.map(({ minutes, ...order }, index) => ({
  ...order,
  id: `ORD-${1042 - index}`,
  placedAt: minutesAgo(minutes),
  customerPhone: `0300000010${index}`,
  address: `House ${12 + index}, Sample Street`,
  customerNotes: index === 0 ? "Please ring before delivery." : "",
}));

function transferItem(product: number, sentQuantity: number, receivedQuantity = sentQuantity, note = "") {
  const { id: productId, name, sku, barcode } = SAMPLE_PRODUCTS[product];
  return { productId, name, sku, barcode, sentQuantity, receivedQuantity, note };
}

const FROM_WAREHOUSE = { fromLocation: "Main Warehouse", toStore: "Current Store", sentBy: "Warehouse Desk" };

export const SAMPLE_TRANSFERS: StockTransfer[] = [
  {
    ...FROM_WAREHOUSE,
    id: "TRF-1008",
    status: "SENT",
    sentAt: minutesAgo(95),
    note: "Morning replenishment.",
    items: [transferItem(0, 24), transferItem(1, 12), transferItem(2, 10)],
  },
  {
    ...FROM_WAREHOUSE,
    id: "TRF-1007",
    status: "DISPUTED",
    sentAt: minutesAgo(1500),
    note: "Weekly dry goods.",
    items: [transferItem(3, 20), transferItem(5, 12, 10, "Two bottles missing")],
  },
];
