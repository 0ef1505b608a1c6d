// Refund quotes and refunds, recorded once per key, with the proofs that counters fetch for their audit.
import { randomUUID } from "node:crypto";
import { isDeepStrictEqual } from "node:util";
import { requireInteger, requireList, requireText } from "../checks";
import { refuse, route } from "../router";
import { type CloudState, type Document, featureState } from "../state";
import { minorMoney, minorUnits, now } from "../values";
import { adjustStock } from "../writes";
import { type SaleLine, shareOf } from "./sale-lines";
import { requireSale, type Sale, salesOf } from "./sales";

type Quote = ReturnType<typeof quoteRefund>;

export interface Refund extends Omit<Quote, "items"> {
  id: string;
  refundId: string;
  idempotencyKey: string;
  saleId: string;
  actorUserId: string;
  items: { saleItemId: string; quantity: number }[];
  createdAt: string;
}

/** By idempotency key, in the order of recording. */
export const refundsOf = featureState<Record<string, Refund>>("refunds", () => ({}));

export const findRefund = (state: CloudState, refundId: string) =>
  Object.values(refundsOf(state)).find(({ id }) => id === refundId);

function unitsReturned(state: CloudState, line: SaleLine) {
  return Object.values(refundsOf(state))
    .flatMap((refund) => refund.items)
    .reduce((sum, item) => sum + (item.saleItemId === line.id ? item.quantity : 0), 0);
}

function quoteLine(state: CloudState, sale: Sale, item: Document) {
  const line = sale.items.find(({ id }) => id === item.saleItemId) ?? refuse(400, "Unknown sale item");
  const quantity = requireInteger(item, "quantity", 1);
  const before = unitsReturned(state, line);
  if (before + quantity > line.quantity) refuse(400, "Return quantity exceeds what remains of the sale");
  const paidFor = (units: number) => shareOf(line.paidMinor, units, line.quantity);
  const refundAmount = minorMoney(paidFor(before + quantity) - paidFor(before));
  return {
    saleItemId: line.id,
    productId: line.productId,
    quantity,
    refundAmount,
    stockUnitSnapshot: line.stockUnitSnapshot && {
      version: line.stockUnitSnapshot.version,
      refundPricing: { allocations: [{ baseQuantity: quantity, amount: refundAmount }] },
    },
  };
}

// A credit return first lowers what the customer still owes; only the rest is paid out.
function quoteRefund(state: CloudState, sale: Sale, body: Document) {
  const items = requireList(body, "items").map((item) => quoteLine(state, sale, item));
  if (items.length === 0) refuse(400, "A refund needs items");
  const total = items.reduce((sum, item) => sum + minorUnits(item.refundAmount), 0);
  const debt = Math.min(total, sale.debtMinor);
  const creditSettlement =
    sale.paymentMethod === "CREDIT"
      ? { version: 1, debtReduction: debt / 100, cashRefund: (total - debt) / 100 }
      : undefined;
  return { totalAmount: minorMoney(total), items, creditSettlement };
}

function restock(state: CloudState, line: SaleLine, quantity: number) {
  adjustStock(state, line.productId, quantity, line.batchAllocations?.[0]?.batchId);
}

function bookRefund(state: CloudState, sale: Sale, body: Document, actorUserId: string): Refund {
  const idempotencyKey = requireText(body, "idempotencyKey");
  const known = refundsOf(state)[idempotencyKey];
  if (known) return known.saleId === sale.id ? known : refuse(409, "The key was used for another sale");

  const quote = quoteRefund(state, sale, body);
  if (!isDeepStrictEqual(body.creditSettlement, quote.creditSettlement)) {
    refuse(400, "The credit settlement has changed");
  }
  const id = randomUUID();
  const refund = {
    ...quote,
    id,
    refundId: id,
    idempotencyKey,
    saleId: sale.id,
    actorUserId,
    createdAt: now(),
  };
  refundsOf(state)[idempotencyKey] = refund;
  sale.debtMinor -= minorUnits(quote.creditSettlement?.debtReduction ?? 0);
  for (const line of body.restock === true ? sale.items : []) {
    const returned = quote.items.find(({ saleItemId }) => saleItemId === line.id);
    if (returned) restock(state, line, returned.quantity);
  }
  return refund;
}

/** Books the payload of a queued refund, which names its sale by the counter's id and its lines by product. */
export function bookOfflineRefund(state: CloudState, payload: Document, actorUserId: string) {
  const refund = payload.refund ?? refuse(400, "refund is missing");
  const sale = salesOf(state)[refund.saleId] ?? refuse(404, "The refunded sale has not arrived yet");
  const items = requireList(refund, "items").map(({ productId, returnQuantity }) => ({
    saleItemId: sale.items.find((line) => line.productId === productId)?.id,
    quantity: returnQuantity,
  }));
  const body = { idempotencyKey: payload.idempotencyKey, restock: refund.restock, items };
  return bookRefund(state, sale, body, actorUserId);
}

function proofOf(refund: Refund | undefined) {
  const { id, saleId, actorUserId, idempotencyKey, totalAmount } = refund ?? refuse(404, "Refund not found");
  const audit = { version: 1, recorded: true, eventId: id, sequence: 1 };
  return { ...audit, refundId: id, saleId, actorUserId, idempotencyKey, amount: totalAmount };
}

export const refundRoutes = [
  route("POST", "/merchant/pos/sales/:id/refund-quote", ({ state, params, body }) =>
    quoteRefund(state, requireSale(state, params.id), body),
  ),

  route("POST", "/merchant/pos/sales/:id/refunds", ({ state, user, params, body }) =>
    bookRefund(state, requireSale(state, params.id), body, user.id),
  ),

  route("GET", "/merchant/pos/activity/refund/:id", ({ state, params }) =>
    proofOf(findRefund(state, params.id)),
  ),

  route("GET", "/merchant/pos/activity/refund-request/:key", ({ state, params }) =>
    proofOf(refundsOf(state)[params.key]),
  ),
];
