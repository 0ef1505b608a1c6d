// The one table of sales. Every road by which a sale arrives books it here, once per key.
import { randomUUID } from "node:crypto";
import { requireAmount, requireList, requireRegister, requireStore, requireText } from "../checks";
import { publicRoute, refuse, route } from "../router";
import { type CloudState, type Document, featureState } from "../state";
import { minorMoney, minorUnits, now } from "../values";
import { adjustStock } from "../writes";
import { activityOf, completeCart, requireOpenCart } from "./activity";
import { priceSaleLines, type SaleLine } from "./sale-lines";

export interface Sale {
  id: string;
  saleId: string;
  /** The counter's own id of the sale. */
  idempotencyKey: string;
  cashierUserId: string;
  registerId: string;
  activitySessionId: string | null;
  paymentMethod: string;
  payments: { method: string; amount: string }[];
  grandTotal: string;
  /** What the customer still owes for a credit sale. */
  debtMinor: number;
  items: SaleLine[];
  createdAt: string;
}

/** By idempotency key, in the order of booking. */
export const salesOf = featureState<Record<string, Sale>>("sales", () => ({}));
const keysBySaleId = featureState<Record<string, string>>("saleKeys", () => ({}));

/** The sale with this id of the cloud's. */
export const findSale = (state: CloudState, saleId: string): Sale | undefined =>
  salesOf(state)[keysBySaleId(state)[saleId]];

export const requireSale = (state: CloudState, saleId: string) =>
  findSale(state, saleId) ?? refuse(404, "Sale not found");

function requireStockFor(state: CloudState, { productId, quantity, batchAllocations }: SaleLine) {
  const shortBatch = batchAllocations?.some(
    (part) => (state.batches[part.batchId]?.availableQty ?? 0) < part.quantity,
  );
  if (shortBatch || state.stock[productId].quantity < quantity) {
    refuse(409, `Insufficient stock for ${state.products[productId].name}`);
  }
}

// A sale replayed as an offline event comes without its totals.
function grandTotalMinorOf(document: Document, items: Document[]) {
  if (document.totals) return minorUnits(requireAmount(document.totals, "grandTotal"));
  const subtotal = items.reduce((sum, item) => sum + item.quantity * item.unitPrice, 0);
  return minorUnits(subtotal - (document.discountTotal ?? 0) + (document.taxAmount ?? 0));
}

/** Books the sale document and lowers the stock; a key that is known gets the sale booked first. */
export function bookSale(state: CloudState, document: Document, cashierUserId: string): Sale {
  const idempotencyKey = requireText(document, "idempotencyKey");
  const known = salesOf(state)[idempotencyKey];
  if (known) return known;

  requireStore(state, document.storeId ?? state.store.id);
  const registerId = requireRegister(state, document.registerId).id;
  const paymentMethod = requireText(document, "paymentMethod");
  const given = requireList(document, "items");
  if (given.length === 0) refuse(400, "A sale needs items");
  const totalMinor = grandTotalMinorOf(document, given);
  const items = priceSaleLines(state, given, totalMinor);
  for (const line of items) requireStockFor(state, line);
  const cart = document.activitySessionId ? requireOpenCart(state, document.activitySessionId) : undefined;

  const id = randomUUID();
  const grandTotal = minorMoney(totalMinor);
  salesOf(state)[idempotencyKey] = {
    id,
    saleId: id,
    idempotencyKey,
    cashierUserId,
    registerId,
    activitySessionId: cart?.sessionId ?? null,
    paymentMethod,
    payments: [{ method: paymentMethod, amount: grandTotal }],
    grandTotal,
    debtMinor: paymentMethod === "CREDIT" ? totalMinor : 0,
    items,
    createdAt: now(),
  };
  keysBySaleId(state)[id] = idempotencyKey;
  for (const { productId, quantity, batchAllocations } of items) {
    for (const part of batchAllocations ?? [{ batchId: undefined, quantity }]) {
      adjustStock(state, productId, -part.quantity, part.batchId);
    }
  }
  if (cart) completeCart(state, cart, id);
  return salesOf(state)[idempotencyKey];
}

export const saleRoutes = [
  route("POST", "/merchant/pos/sales", ({ state, user, body }) => bookSale(state, body, user.id)),

  route("GET", "/merchant/pos/sales/:id", ({ state, params }) => requireSale(state, params.id)),

  // A receipt envelope comes without a token: it names the cashier who sold.
  publicRoute("POST", "/pos/activation/recover", ({ state, body }) => {
    const cashier = state.users.find(({ id }) => id === body.originUserId) ?? refuse(400, "Unknown cashier");
    if (body.sale?.idempotencyKey !== requireText(body, "requestId")) refuse(400, "The sale has another key");
    requireStore(state, body.sale.storeId);
    return bookSale(state, body.sale, cashier.id);
  }),

  route("GET", "/merchant/pos/activity/sale/:id", ({ state, params }) => {
    const session = activityOf(state).sessions[requireSale(state, params.id).activitySessionId ?? ""];
    return { state: session ?? refuse(404, "The sale has no cashier activity") };
  }),
];
