// What a cashier does during the day.
import { randomUUID } from "node:crypto";
import { expect } from "vitest";
import { vendorsOf } from "../../tools/cloud/features/management/vendors";
import type { Document } from "../../tools/cloud/state";
import { businessDate, sha256 } from "../../tools/cloud/values";
import { COORDINATOR_AWAY, type Desk, tolerating } from "./desk";
import type { Units } from "./ledger";
import { fillBasket, PLAIN_GOODS } from "./shelves";

/** How a step that needs the cloud fails while the cloud is out of reach or a token is stale. */
const NEEDS_THE_CLOUD = new RegExp(
  [
    "Network error|API error (401|503)|^OUTCOME_UNKNOWN",
    "^Return confirmation is pending|^Sync the original invoice",
    "remains queued",
  ].join("|"),
);

function checkOut({ shift, dice, ledger }: Desk) {
  const method = dice.pick(["CASH", "CASH", "CASH", "CARD", "CREDIT"] as const);
  const discount = dice.oneIn(5) ? dice.between(1, 50) : 0;
  return shift.checkout(fillBasket(dice, ledger.sales.size), { method, discount });
}

async function serveCustomer(desk: Desk) {
  if (desk.dice.oneIn(4)) await desk.shift.scan(fillBasket(desk.dice, 0));
  await desk.charge(await checkOut(desk));
}

async function holdCart({ shift, dice, ledger }: Desk) {
  await shift.scan(fillBasket(dice, 0));
  await shift.hold();
  ledger.count("holds");
}

async function takeUpHeldCart(desk: Desk) {
  const { heldSales = [], currentSale } = await desk.shift.record();
  if (heldSales.length === 0 || currentSale.items.length > 0) return;
  const resumes = !desk.dice.oneIn(3);
  await desk.shift.transition(resumes ? "RESUME" : "DELETE", desk.dice.pick<Document>(heldSales).id);
  if (resumes) await serveCustomer(desk);
}

// Not one that the counter's books lost to a backup put back: its receipt is still in the drawer's slips.
const recentSale = ({ ledger, shift, dice }: Desk) =>
  dice.pick(
    [...ledger.sales.values()]
      .slice(-60)
      .filter(
        (sale) =>
          sale.registerId === shift.session.registerId && !ledger.lostFromBooks.has(sale.requestId as string),
      ),
  );

async function printReceipt(desk: Desk) {
  const saleId = recentSale(desk)?.requestId;
  if (saleId) await desk.counter.call("pos_activity_print", { saleId, requestId: randomUUID() });
}

/** Records and acknowledges the saved return, if there is one. */
export async function finishRefund({ counter, ledger }: Desk) {
  const payload = (await counter.call("pos_read_refund_draft"))?.payload;
  if (!payload) return;
  const id = await counter.call("pos_record_refund", { payload });
  const [{ productId, returnQuantity: quantity }] = payload.items;
  const sale = ledger.sales.get(payload.saleId);
  if (!sale) throw new Error(`A refund of the unknown sale ${payload.saleId}`);
  ledger.refunds.set(id, { sale, productId, quantity, amount: payload.totalAmount });
  await counter.call("pos_ack_refund", { id });
}

async function refund(desk: Desk) {
  await finishRefund(desk);
  const sale = recentSale(desk);
  const line = sale?.items.find(({ sku }) => PLAIN_GOODS.includes(sku ?? ""));
  if (!line || [...desk.ledger.refunds.values()].some((earlier) => earlier.sale === sale)) return;
  const units = { [line.sku as string]: desk.dice.between(1, line.quantity) };
  await desk.shift.prepareRefund(sale.requestId as string, units);
  await finishRefund(desk);
}

const manage = ({ counter }: Desk, operation: string, payload: Document = {}) =>
  counter.call("pos_pharmacy_operation", { operation, payload });

async function submitReceiving(desk: Desk, payload: Document) {
  await manage(desk, "receive", payload);
  const { idempotencyKey, items } = (await manage(desk, "pending_receive")).payload;
  desk.ledger.receivings.set(idempotencyKey, items[0]);
  await manage(desk, "ack_receive", { idempotencyKey });
}

/** Repeats the receiving whose outcome is not known, if there is one. */
export async function finishReceiving(desk: Desk) {
  const pending = await manage(desk, "pending_receive");
  if (pending) await submitReceiving(desk, pending.payload);
}

export async function receive(desk: Desk, units: Units) {
  await finishReceiving(desk);
  await submitReceiving(desk, {
    vendorId: vendorsOf(desk.cloud.state)[0].id,
    receivedAt: businessDate(),
    paidAmount: units.quantity,
    items: [{ ...units, unitCost: "1.00" }],
  });
}

export const receiveIfCloudAnswers = (desk: Desk, units: Units) =>
  tolerating(NEEDS_THE_CLOUD, receive(desk, units));

/** Whether a receiving still awaits the cloud's answer once it has been repeated, if the cloud answered. */
export async function receivingAwaits(desk: Desk) {
  await tolerating(NEEDS_THE_CLOUD, finishReceiving(desk));
  return (await manage(desk, "pending_receive")) !== null;
}

function receiveDelivery(desk: Desk) {
  const productId = desk.cloud.product(desk.dice.pick(PLAIN_GOODS)).id;
  return receive(desk, { productId, quantity: desk.dice.between(1, 40) });
}

// Half the time the next cashier finds a cart on the counter; otherwise the drawer is counted first.
async function changeShift(desk: Desk) {
  const leavesCart = desk.dice.oneIn(2);
  await desk.shift.scan(leavesCart ? fillBasket(desk.dice, 0) : {});
  await desk.counter.call("pos_activity_departure");
  await desk.changeCashier();
  if (!leavesCart) await desk.turnRegisterOver();
  desk.ledger.count("shift changes");
}

// One revision of the stock must never stand for two different stocks.
async function pollStock({ counter, ledger }: Desk) {
  const stock = await tolerating(COORDINATOR_AWAY, counter.call("pos_lan_stock", { since: "" }));
  if (!stock) return;
  const { revision, rows } = stock;
  const digest = sha256(JSON.stringify(rows));
  expect(ledger.stockByRevision.get(revision) ?? digest, "the stock of a known revision").toBe(digest);
  ledger.stockByRevision.set(revision, digest);
}

// The page's scheduler syncs behind the cashier's back, and only shows a failure.
async function syncInBackground({ counter }: Desk) {
  counter.call("pos_sync_outbox").catch(() => {});
}

type Action = (desk: Desk) => Promise<unknown>;

const ifCloudAnswers =
  (action: Action): Action =>
  (desk) =>
    tolerating(NEEDS_THE_CLOUD, action(desk));

const refundIfCloudAnswers = ifCloudAnswers(refund);
const receiveIfAnswered = ifCloudAnswers(receiveDelivery);

const FREQUENCIES: [Action, number][] = [
  [serveCustomer, 24],
  [holdCart, 2],
  [takeUpHeldCart, 3],
  [printReceipt, 1],
  [refundIfCloudAnswers, 3],
  [receiveIfAnswered, 1],
  [changeShift, 1],
  [pollStock, 3],
  [syncInBackground, 2],
];

export const ACTIONS = FREQUENCIES.flatMap(([action, frequency]) => Array<Action>(frequency).fill(action));

/**
 * While a copy of its data folder waits to be put back, the cashier only sells: the books put back would not know
 * of a refund or a delivery made meanwhile, nor the register of its new session, nor a held cart of being taken up
 * and sold.
 */
const KEPT_FROM_A_PUT_BACK: Action[] = [
  refundIfCloudAnswers,
  receiveIfAnswered,
  changeShift,
  holdCart,
  takeUpHeldCart,
];
export const ACTIONS_BEFORE_A_PUT_BACK = ACTIONS.map((action) =>
  KEPT_FROM_A_PUT_BACK.includes(action) ? serveCustomer : action,
);
