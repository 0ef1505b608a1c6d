// Holds what the counters and the cloud have stored against what the cashiers saw.
import { expect } from "vitest";
import { activityOf } from "../../tools/cloud/features/activity";
import { receiptsOf } from "../../tools/cloud/features/management/purchases";
import { refundsOf } from "../../tools/cloud/features/refunds";
import { registerSessionsOf } from "../../tools/cloud/features/registers";
import { salesOf } from "../../tools/cloud/features/sales";
import type { Document } from "../../tools/cloud/state";
import { minorUnits } from "../../tools/cloud/values";
import { clusterOf, replicaFile } from "../support/peers";
import type { Shop } from "./day";
import { STUCK_AFTER_MS } from "./evening";
import { sum, unitsOf } from "./ledger";
import { committedEntries, readAtTheLeader } from "./shared-state";
import { isScarce } from "./shelves";

const rowsOf = ({ desks }: Shop, sql: string) => desks.flatMap(({ counter }) => counter.query(sql));
const idsOf = (shop: Shop, sql: string) => new Set(rowsOf(shop, sql).map(({ id }) => id));

type Amounts = [id: string, amount: number | string][];

/** Each id as often and with the same amount on both sides; a failure lists only the differences. */
function expectSame(what: string, found: Amounts, seen: Amounts) {
  const surplus = new Map<string, number>();
  for (const [amounts, weight] of [
    [found, 1],
    [seen, -1],
  ] as const) {
    for (const [id, amount] of amounts) {
      const entry = `${id} of ${minorUnits(amount)}`;
      surplus.set(entry, (surplus.get(entry) ?? 0) + weight);
    }
  }
  expect(
    [...surplus].filter(([, count]) => count !== 0),
    `surplus of ${what}`,
  ).toEqual([]);
}

/**
 * A unit is sold twice only by a counter that billed offline, and then one of its sales is flagged. The units that
 * the owner booked in count as stock.
 */
export function checkOverselling(shop: Shop) {
  const { cloud, ledger, openingStock } = shop;
  const offline = idsOf(shop, "SELECT request_id AS id FROM mesh_offline_sales");
  for (const [id, { billedOffline }] of ledger.lostFromBooks) if (billedOffline) offline.add(id);
  const flagged = idsOf(shop, "SELECT id FROM sales WHERE sync_state='CONFLICT'");
  ledger.count("billed offline", offline.size);
  ledger.count("flagged", flagged.size + ledger.settledConflicts.size);
  for (const id of ledger.settledConflicts) flagged.add(id);

  const unexplained = new Set(flagged);
  for (const { id, sku } of Object.values(cloud.state.products).filter(isScarce)) {
    const sales = [...ledger.sales]
      .filter(([, { items }]) => unitsOf(id, items) > 0)
      .map(([saleId]) => saleId);
    const opening = openingStock.get(id) ?? 0;
    // An owner who settles a flagged sale books in the units it lacked, which any counter's next sale may take.
    const stock = opening + unitsOf(id, ledger.receivings.values());
    const soldOutside = (group: Set<string>) => sales.filter((sale) => !group.has(sale)).length;
    expect(soldOutside(offline), `${sku} sold through the leader`).toBeLessThanOrEqual(stock);
    expect(soldOutside(flagged), `${sku} sold without a flag`).toBeLessThanOrEqual(stock);
    if (sales.length > opening) for (const sale of sales) unexplained.delete(sale);
  }
  const why = new Map(
    rowsOf(shop, "SELECT request_id AS id,conflict FROM pos_activation_receipts").map(({ id, conflict }) => [
      id,
      conflict,
    ]),
  );
  const flaggedFor = [...unexplained].map((id) => `${id}: ${why.get(id)}`);
  expect(flaggedFor, "sales flagged although nothing in them was oversold").toEqual([]);
}

/** Whether a sale of the day is in its counter's books: not lost by a put-back, or given back by the shop's log. */
function isInTheBooks(shop: Shop) {
  const stored = idsOf(shop, "SELECT id FROM sales");
  return (id: string) => !shop.ledger.lostFromBooks.has(id) || stored.has(id);
}

// Since the ledger lacks the refused sales, this also shows that none of them was stored.
function checkMoney(shop: Shop) {
  const { cloud, ledger } = shop;
  const stored = (sql: string): Amounts => rowsOf(shop, sql).map(({ id, amount }) => [id, amount]);
  const sales: Amounts = [...ledger.sales].map(([id, { totals }]) => [id, totals.grandTotal]);
  const booked: Amounts = Object.entries(salesOf(cloud.state)).map(([id, sale]) => [id, sale.grandTotal]);
  expectSame("sales in the cloud", booked, sales);
  // A counter put back from its backup no longer holds what it sold since, which the cloud had booked, unless the
  // shop's log still held the sale open and gave it back.
  const inTheBooks = sales.filter(([id]) => isInTheBooks(shop)(id));
  expectSame("stored sales", stored("SELECT id,grand_total AS amount FROM sales"), inTheBooks);
  expectSame("payments", stored("SELECT sale_id AS id,amount FROM payments"), inTheBooks);

  const refunds: Amounts = [...ledger.refunds].map(([id, { amount }]) => [id, amount]);
  const repaid: Amounts = Object.entries(refundsOf(cloud.state)).map(([id, each]) => [id, each.totalAmount]);
  expectSame("refunds in the cloud", repaid, refunds);
  expectSame("stored refunds", stored("SELECT id,total_amount AS amount FROM returns_refunds"), refunds);
}

async function checkDrawers(shop: Shop) {
  const { cloud, desks, ledger } = shop;
  const inTheBooks = isInTheBooks(shop);
  for (const { counter } of desks) {
    for (const session of counter.query(
      "SELECT id,status,opening_cash,closing_cash FROM register_sessions",
    )) {
      const { id: sessionId, opening_cash: openingCash, closing_cash: closingCash, status } = session;
      const inDrawer = (sale: Document) =>
        sale.sessionId === sessionId && sale.paymentMethod === "CASH" && inTheBooks(sale.requestId);
      const taken = sum([...ledger.sales.values()].filter(inDrawer).map(({ totals }) => totals.grandTotal));
      const repaid = sum(
        [...ledger.refunds.values()].map(({ sale, amount }) => (inDrawer(sale) ? amount : 0)),
      );
      const { expectedCash } = await counter.call("pos_register_close_summary", { sessionId, openingCash });
      expect(expectedCash, `the drawer of ${sessionId}`).toBeCloseTo(openingCash + taken - repaid);
      expect(registerSessionsOf(cloud.state)[sessionId]).toMatchObject({
        status,
        closingCash: closingCash?.toFixed(2) ?? null,
      });
    }
  }
}

const SYNC_PAUSE_MS = 500;

/** What the leader's state still holds open: each sale that waits for the cloud, and each conflict. */
async function leftOpenInTheLog(shop: Shop) {
  const { cloud, desks, ledger } = shop;
  const cluster = clusterOf(cloud);
  const nodes = new Map(cluster.nodes.map(({ id, registerId }) => [id, registerId]));
  const registers = new Map(desks.map(({ shift, register }) => [shift.session.registerId, register + 1]));
  const counterOf = (node: string) => `counter ${registers.get(nodes.get(node) ?? "") ?? node}`;
  const ids = [...ledger.sales.keys(), ...ledger.unsold];
  const [open, conflicts]: [string[], string[]] = [[], []];
  let unnamed = 0;
  for (const [part, body] of (await readAtTheLeader(shop, ids)).entries()) {
    for (const [id, message] of Object.entries(body.receiptConflicts))
      conflicts.push(`conflict ${id}: ${message}`);
    unnamed = body.conflicts;
    if (part > 0) continue;
    for (const [id, text] of body.outbox as [string, string][]) {
      const { originNodeId, reply } = JSON.parse(text);
      open.push(`open sale ${id} (${reply?.result?.receiptNo}) of ${counterOf(originNodeId)}`);
    }
  }
  unnamed -= conflicts.length;
  return [
    ...open,
    ...conflicts,
    ...(unnamed > 0 ? [`${unnamed} conflicts of sales that nobody saw sold`] : []),
  ];
}

/** What the group's coordinator still holds open: each sale that waits for the cloud, and each conflict. */
function leftOpenAtTheCoordinator({ desks: [{ counter: host }] }: Shop) {
  const open = host.query(
    "SELECT o.request_id AS id, c.state, c.last_error FROM coordinator_outbox o " +
      "LEFT JOIN lan_cloud_state c USING(request_id) WHERE o.acknowledged=0 OR c.state='CONFLICT'",
  );
  return open.map(({ id, state, last_error }) => `${state ?? "open"} sale ${id}: ${last_error ?? ""}`);
}

/** Once the evening is over, the shop's state holds nothing that keeps the cloud's figures from the counters. */
async function checkSharedState(shop: Shop) {
  const message = `what the ${shop.mode === "mesh" ? "leader's state" : "coordinator"} holds open`;
  const leftOpen = async () =>
    shop.mode === "mesh" ? await leftOpenInTheLog(shop) : leftOpenAtTheCoordinator(shop);
  await expect.poll(leftOpen, { timeout: STUCK_AFTER_MS, message }).toEqual([]);
}

async function checkStock({ cloud, desks, ledger, openingStock, mode }: Shop) {
  const sold = [...ledger.sales.values()].flatMap(({ items }) => items);
  const added = [...ledger.refunds.values(), ...ledger.receivings.values()];
  const expected = Object.fromEntries(
    [...openingStock].map(([id, opening]) => [id, opening - unitsOf(id, sold) + unitsOf(id, added)]),
  );
  const byProduct = (rows: Document[]) =>
    Object.fromEntries(rows.map((row) => [row.productId, row.quantity]));
  expect(receiptsOf(cloud.state)).toHaveLength(ledger.receivings.size);
  expect(byProduct(Object.values(cloud.state.stock)), "the cloud's stock").toEqual(expected);
  const skuOf = (id: string) => cloud.state.products[id]?.sku ?? id;
  // Every counter's differences, so that a failure shows whether one counter or all of them are behind.
  // A group's coordinator takes the cloud's figures once its own sync brings news of them, as its page's
  // scheduler has it do behind the cashier's back: returns and deliveries booked last come no other way.
  let syncedAt = 0;
  const differences = async () => {
    if (mode === "group" && Date.now() - syncedAt > SYNC_PAUSE_MS) {
      syncedAt = Date.now();
      desks[0].counter.call("pos_sync_outbox").catch(() => {});
    }
    const found = [];
    for (const { counter, register } of desks) {
      const onSale = byProduct(await counter.call("pos_lan_stock"));
      for (const id of new Set([...Object.keys(expected), ...Object.keys(onSale)])) {
        if (onSale[id] !== expected[id])
          found.push(`counter ${register + 1}: ${onSale[id] ?? "none"} ${skuOf(id)}, not ${expected[id]}`);
      }
    }
    return found;
  };
  const message = "the counters' stock";
  await expect.poll(differences, { timeout: STUCK_AFTER_MS, message }).toEqual([]);
}

// Each cart's events were taken in the order in which they happened, and each sale closed its cart's log.
function checkActivity(shop: Shop) {
  const { replies, sessions, events: received } = activityOf(shop.cloud.state);
  const places = new Map<string, number>();
  // Those that a counter put back wrote into a session that the cloud had closed keep its refusal.
  const events = `SELECT event_id,session_id,actor_id FROM desktop_activity_events e
                  JOIN desktop_activity_delivery d USING(event_id) WHERE delivery_kind='NORMAL'
                  AND json_extract(d.server_reply,'$.code') IS NOT 'CASHIER_ACTIVITY_SESSION_CLOSED'
                  ORDER BY e.rowid`;
  for (const { event_id: id, session_id: sessionId, actor_id: cashierId } of rowsOf(shop, events)) {
    const arrival = replies.events?.[id]?.state;
    expect(arrival, `the arrival of event ${id}`).toMatchObject({ sessionId, cashierId });
    expect(arrival.sequence, `the place of event ${id}`).toBeGreaterThan(places.get(sessionId) ?? 0);
    places.set(sessionId, arrival.sequence);
    shop.ledger.count("activity events");
  }
  // Sold in its cart's own session, or in one that began with the cart's recovery, as a counter put back does.
  const firstKind = (session: string) => received.find((event) => event.sessionId === session)?.kind;
  for (const [id, { activitySessionId }] of shop.ledger.sales) {
    const booked = salesOf(shop.cloud.state)[id];
    const session = booked.activitySessionId ?? "";
    expect(sessions[session]?.saleId, `the cart log of sale ${id}`).toBe(booked.id);
    if (session !== activitySessionId)
      expect(firstKind(session), `the cart log of sale ${id}`).toBe("RECOVER");
  }
}

function checkFiles({ desks, mode }: Shop) {
  for (const { counter } of desks) {
    for (const file of [counter.home.databaseFile, ...(mode === "mesh" ? [replicaFile(counter)] : [])]) {
      expect(counter.home.query("PRAGMA integrity_check", file)).toEqual([{ integrity_check: "ok" }]);
      expect(counter.home.query("PRAGMA foreign_key_check", file)).toEqual([]);
    }
  }
}

/** Runs of indices, as "150-247" or "150". */
function spans(indices: number[]) {
  const runs: [number, number][] = [];
  for (const index of indices.sort((a, b) => a - b)) {
    const last = runs.at(-1);
    if (last && last[1] + 1 === index) last[1] = index;
    else runs.push([index, index]);
  }
  return runs.map(([from, to]) => (from === to ? `${from}` : `${from}-${to}`));
}

/** The shop's committed log is one history: no two counters committed different entries at one index. */
function checkOneHistory({ desks }: Shop) {
  const logs = desks.map(committedEntries);
  const found = [];
  for (const [at, log] of logs.entries()) {
    for (const [later, other] of logs.slice(at + 1).entries()) {
      const differ = [...log].filter(([index, entry]) => other.has(index) && other.get(index) !== entry);
      if (differ.length > 0)
        found.push(`counters ${at + 1} and ${at + later + 2} at ${spans(differ.map(([index]) => index))}`);
    }
  }
  expect(found, "committed entries that differ").toEqual([]);
}

export async function checkBooks(shop: Shop) {
  if (shop.mode === "mesh") checkOneHistory(shop);
  checkMoney(shop);
  await checkDrawers(shop);
  await checkSharedState(shop);
  await checkStock(shop);
  checkActivity(shop);
  checkFiles(shop);
}
