import type { Order } from "../features/orders";
import type { CloudState } from "../state";
import { stableId } from "../values";

const SAMPLES = [
  {
    status: "PLACED",
    customerName: "Hira Sheikh",
    paymentMethod: "CASH_ON_DELIVERY",
    customerNotes: "Please ring the bell twice.",
  },
  { status: "PLACED", customerName: "Usman Raza", paymentMethod: "ONLINE", customerNotes: null },
  { status: "PREPARING", customerName: "Nadia Khan", paymentMethod: "CASH_ON_PICKUP", customerNotes: null },
  { status: "COMPLETED", customerName: "Farhan Ali", paymentMethod: "CASH_ON_DELIVERY", customerNotes: null },
];

/** A few orders of the shop's first products, numbered "WEB-1001" onwards, the first being the newest. */
export function sampleOrders(state: CloudState): Order[] {
  const products = Object.values(state.products).slice(0, 8);
  return SAMPLES.map((sample, index) => {
    const orderNumber = `WEB-${1001 + index}`;
    const id = stableId(state.store.id, orderNumber);
    const placedAt = new Date(Date.now() - (index + 1) * 17 * 60_000).toISOString();
    const items = products.slice(index, index + 3).map((product, line) => ({
      id: stableId(id, product.id),
      productId: product.id,
      productName: product.name,
      skuSnapshot: product.sku,
      quantity: line + 1,
      fulfilledQuantity: line + 1,
      unitPrice: product.effectivePrice,
      itemStatus: "AVAILABLE",
    }));
    const delivered = sample.paymentMethod !== "CASH_ON_PICKUP";
    return {
      ...sample,
      ...(delivered && { deliveryLine1: `House ${12 + index}, Street ${4 + index}`, deliveryCity: "Lahore" }),
      id,
      orderNumber,
      storeId: state.store.id,
      customerPhone: `+92321555020${index}`,
      placedAt,
      updatedAt: placedAt,
      items,
    };
  });
}
