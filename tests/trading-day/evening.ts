// After closing time nothing goes wrong any more, and the staff let the counters catch up.
import { setTimeout as delay } from "node:timers/promises";
import { expect } from "vitest";
import { finishReceiving, finishRefund, receive } from "./actions";
import type { Shop } from "./day";
import type { Desk } from "./desk";
import { unitsOf } from "./ledger";
import { readAtTheLeader } from "./shared-state";

/** A counter that restarted while it was cut off is found again only by the next, ever rarer, mDNS query. */
export const STUCK_AFTER_MS = 180_000;
const PAUSE_MS = 500;

const SALES_ON_THEIR_WAY = {
  receipts: "pos_activation_receipts WHERE server_id IS NULL AND conflict IS NULL",
  "offline sales": "mesh_offline_sales WHERE imported=0",
};

const ANYTHING_UNSENT = {
  sales: "sales WHERE sync_state<>'SYNCED'",
  refunds: "sync_mutations WHERE sync_status<>'SYNCED'",
  activity: "desktop_activity_delivery WHERE acknowledged=0",
  "register sessions": "desktop_register_delivery WHERE acknowledged=0",
};

export function backlogOf({ counter }: Desk, queues: Record<string, string>) {
  const counts = Object.entries(queues).map(([name, rows]) => `(SELECT count(*) FROM ${rows}) AS "${name}"`);
  const waiting = Object.entries(counter.query(`SELECT ${counts}`)[0]).filter(([, count]) => count > 0);
  return waiting.map(([name, count]) => `${count} ${name}`).join(", ");
}

// A renewal whose reply was lost has spent that cashier's token, so whenever the queues stand still the next
// of the staff signs in.
async function drain(desk: Desk, queues: Record<string, string>) {
  const { users } = desk.cloud.state;
  let [before, movedAt, turn] = ["", Date.now(), 0];
  for (let backlog = backlogOf(desk, queues); backlog; backlog = backlogOf(desk, queues)) {
    if (backlog === before) await desk.changeCashier(users[turn++ % users.length]);
    else [before, movedAt] = [backlog, Date.now()];
    const lastSync = await desk.counter.call("pos_sync_outbox").then(JSON.stringify, String);
    if (Date.now() - movedAt > STUCK_AFTER_MS) {
      const reason = desk.counter.value("SELECT message FROM desktop_activity_status");
      const { meshNotice } = await desk.counter.call("pos_outbox_status").catch(() => ({}));
      throw new Error(
        `Counter ${desk.register + 1} is stuck with ${backlog} (${reason}; sync: ${lastSync}; notice: ${meshNotice})`,
      );
    }
    await delay(PAUSE_MS);
  }
}

/**
 * The sales that a put-back lost which the shop's log still holds flagged, and that no counter's books hold yet.
 * Their counter takes each back from the log with the log's flag and uploads it again, so until then a sale that
 * the cloud booked before the log flagged it still shows the flag.
 */
async function flaggedOnlyInTheLog(shop: Shop) {
  const { desks, ledger } = shop;
  const stored = new Set(
    desks.flatMap(({ counter }) => counter.query("SELECT id FROM sales").map(({ id }) => id)),
  );
  const lost = [...ledger.lostFromBooks.keys()].filter((id) => !stored.has(id));
  if (lost.length === 0) return [];
  return (await readAtTheLeader(shop, lost)).flatMap((body) => Object.keys(body.receiptConflicts));
}

/** Waits until the cloud has taken or refused every sale, also those that the shop's log gives back. */
export async function uploadSales(shop: Shop) {
  const drainAll = () => Promise.all(shop.desks.map((desk) => drain(desk, SALES_ON_THEIR_WAY)));
  await drainAll();
  if (shop.mode !== "mesh" || shop.ledger.lostFromBooks.size === 0) return;
  const message = "flagged sales that the shop's log has yet to give back";
  const awaited = (await flaggedOnlyInTheLog(shop)).length;
  if (awaited > 0) shop.ledger.count("flagged sales that the shop's log gave back in the evening", awaited);
  await expect.poll(() => flaggedOnlyInTheLog(shop), { timeout: STUCK_AFTER_MS, message }).toEqual([]);
  await drainAll();
}

/** A mesh's counters also pass on to the shop's log what the cloud confirmed of their sales. */
const unsentIn = ({ mode }: Shop) =>
  mode === "mesh"
    ? { ...ANYTHING_UNSENT, confirmations: "pos_activation_receipts WHERE mesh_acked=0" }
    : ANYTHING_UNSENT;

/** The owner books in what was sold beyond the stock and retries the flagged sales; then all is sent. */
export async function reconcile(shop: Shop) {
  const { cloud, desks, ledger, openingStock } = shop;
  for (const desk of desks) await desk.changeCashier(cloud.users.owner);
  const sold = [...ledger.sales.values()].flatMap(({ items }) => items);
  for (const [productId, opening] of openingStock) {
    const quantity = unitsOf(productId, sold) - opening;
    if (quantity > 0) await receive(desks[0], { productId, quantity });
  }
  await Promise.all(
    desks.map(async (desk) => {
      await finishReceiving(desk);
      const flagged = desk.counter.query("SELECT id FROM sales WHERE sync_state='CONFLICT'");
      for (const { id } of flagged) await desk.counter.call("pos_retry_sync_conflicts", { ids: [id] });
      await drain(desk, SALES_ON_THEIR_WAY);
      await desk.changeCashier(cloud.users.owner);
      await finishRefund(desk);
      await drain(desk, unsentIn(shop));
    }),
  );
}
