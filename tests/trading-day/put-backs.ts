// Counters backed up while off and put back from their copies later in the day, as the operations guide has
// the owner do: once the counter has synced what it sold since, and while a counter that holds all of the shop's
// log stays on.
import { join, relative } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { salesOf } from "../../tools/cloud/features/sales";
import { backUp, putBack } from "../support/backups";
import { receiveIfCloudAnswers, receivingAwaits } from "./actions";
import type { Desk } from "./desk";
import { backlogOf } from "./evening";
import { logEnd, reachesAsFar } from "./shared-state";
import { PLAIN_GOODS } from "./shelves";

const SYNCED_AT_MOST_MS = 300_000;
/** As long as the longest fault that keeps a counter off, and then some. */
const HOLDER_AWAITED_MS = 360_000;
const PAUSE_MS = 200;
const STANDS_STILL_MS = 2_000;

function released() {
  let release = () => {};
  const done = new Promise<void>((resolve) => (release = resolve));
  return { done, release };
}

/**
 * Takes the copy while the counter is off, between two customers; the counter then starts again. The cashier
 * has just taken a scan off again, so the copy holds an emptied cart, which keeps its activity session: the
 * next customer is sold into it, and once the copy is back the counter holds that cart unsold again.
 */
export function backUpWhileOff(desk: Desk, wholePc: boolean) {
  return desk.betweenCustomers(async () => {
    const copied = released();
    desk.stayAwayUntil(copied.done);
    await desk.shift.scan({ [desk.dice.pick(PLAIN_GOODS)]: 1 });
    await desk.shift.scan({});
    await desk.cutPower();
    try {
      return backUp(desk.counter, { settingsToo: wholePc });
    } finally {
      copied.release();
    }
  });
}

const saleIds = (desk: Desk, file?: string) =>
  desk.counter.home.query("SELECT id FROM sales", file).map(({ id }) => id as string);

/** The sales that the counter's books hold and its copy lacks. */
function soldSince(desk: Desk, copy: string) {
  const { dataFolder, databaseFile } = desk.counter.home;
  const inTheCopy = new Set(saleIds(desk, join(copy, "data", relative(dataFolder, databaseFile))));
  return saleIds(desk).filter((id) => !inTheCopy.has(id));
}

/** Books in what a flagged sale lacks in the cloud's stock, and retries it, as the owner settles a conflict. */
async function settleConflict(desk: Desk, saleId: string) {
  const { items } = desk.ledger.sales.get(saleId) ?? { items: [] };
  for (const { productId, quantity } of items) {
    const short = quantity - desk.cloud.state.stock[productId].quantity;
    if (short > 0) await receiveIfCloudAnswers(desk, { productId, quantity: short });
  }
  if (!desk.ledger.settledConflicts.has(saleId)) desk.ledger.count("flagged sales settled before a put-back");
  desk.ledger.settledConflicts.add(saleId);
  await desk.counter.call("pos_retry_sync_conflicts", { ids: [saleId] }).catch(() => {});
}

/**
 * Until the cloud has booked what the counter sold since the backup: "Synced", as the guide asks first, and has
 * answered the receiving that settling a flagged sale left awaiting confirmation, which the copy knows nothing of:
 * put back without it, the counter can no longer repeat it, and the cloud may have booked it. A renewal
 * whose reply was lost has spent that cashier's token, and the activity delivered as that cashier waits, with the
 * receipts behind it, so whenever the uploads stand still the next of the staff signs in.
 */
async function untilSynced(desk: Desk, copy: string) {
  const { users } = desk.cloud.state;
  const unbooked = () => soldSince(desk, copy).filter((id) => !salesOf(desk.cloud.state)[id]);
  let [before, stillSince, turn] = ["", Date.now(), 0];
  const done = async () => unbooked().length === 0 && (desk.lostPower || !(await receivingAwaits(desk)));
  for (const giveUp = Date.now() + SYNCED_AT_MOST_MS; !(await done()); await delay(PAUSE_MS)) {
    if (desk.lostPower) throw new Error("The power went before the counter had synced");
    const flagged = desk.counter.query(
      `SELECT id FROM sales WHERE sync_state='CONFLICT' AND id IN (${unbooked().map((id) => `'${id}'`)})`,
    );
    for (const { id } of flagged) await settleConflict(desk, id);
    const backlog = backlogOf(desk, UNSENT);
    if (backlog !== before) [before, stillSince] = [backlog, Date.now()];
    else if (Date.now() - stillSince > STANDS_STILL_MS) {
      await desk.changeCashier(users[turn++ % users.length]);
      desk.ledger.count("cashiers signed in again before a put-back");
      stillSince = Date.now();
    }
    desk.counter.call("pos_sync_outbox").catch(() => {});
    if (Date.now() > giveUp)
      throw new Error(
        `Counter ${desk.register + 1} never synced its sales: ${await queuedOn(desk, unbooked())}`,
      );
  }
}

const UNSENT = {
  sales: "sales WHERE sync_state<>'SYNCED'",
  "other uploads": "sync_mutations WHERE sync_status<>'SYNCED'",
  activity: "desktop_activity_delivery WHERE acknowledged=0",
  "activity bridges": "desktop_activity_bridges WHERE acknowledged=0",
  "register sessions": "desktop_register_delivery WHERE acknowledged=0",
  receipts: "pos_activation_receipts WHERE server_id IS NULL AND conflict IS NULL",
  "offline sales": "mesh_offline_sales WHERE imported=0",
};

/** What waits on the counter, for the failure's message. */
async function queuedOn(desk: Desk, unbooked: string[]) {
  const ids = unbooked.map((id) => `'${id}'`).join();
  const states = desk.counter.query(
    `SELECT id,sync_state,sync_status,completed_at FROM sales WHERE id IN (${ids})`,
  );
  const mutations = desk.counter.query(
    "SELECT entity_type,action,sync_status,last_error FROM sync_mutations WHERE sync_status<>'SYNCED' LIMIT 5",
  );
  const activity = desk.counter.value("SELECT message FROM desktop_activity_status");
  const { meshNotice, ...status } = await desk.counter.call("pos_outbox_status").catch(String);
  return JSON.stringify({ states, queued: backlogOf(desk, UNSENT), mutations, activity, meshNotice, status });
}

/**
 * Switches the counters off once each has synced, and puts their copies back if a counter that stays on holds
 * all that their logs hold; otherwise they start again as they were. Whether the copies went back.
 */
async function putBackWhileHeld(chosen: Desk[], copies: string[], others: Desk[]) {
  const back = released();
  try {
    await Promise.all(
      chosen.map((desk, at) =>
        desk.betweenCustomers(async () => {
          await untilSynced(desk, copies[at]);
          desk.stayAwayUntil(back.done);
          await desk.cutPower();
        }),
      ),
    );
    if (!holdsTheirLogs(chosen, others)) return false;
    for (const [at, desk] of chosen.entries()) {
      const offline = new Set(
        desk.counter.query("SELECT request_id AS id FROM mesh_offline_sales").map(({ id }) => id),
      );
      for (const id of soldSince(desk, copies[at]))
        desk.ledger.lostFromBooks.set(id, { billedOffline: offline.has(id) });
      putBack(desk.counter, copies[at]);
      desk.wasPutBack = true;
    }
    return true;
  } finally {
    back.release();
  }
}

/**
 * Whether a counter that is on holds all that the chosen counters' logs hold. A whole PC may be put back while
 * the counters that saw it since are off or cut off: the shop's log may then split into two histories for a while,
 * which the counters find and make one once they reach each other.
 */
function holdsTheirLogs(chosen: Desk[], others: Desk[]) {
  const ends = chosen.map(logEnd);
  const holds = (other: Desk) => !other.lostPower && ends.every((end) => reachesAsFar(logEnd(other), end));
  return others.some(holds);
}

/**
 * Backs the counters up while off, has the shop sell `salesBetween` more, and puts the copies back between two
 * customers. A put-back waits while no counter that stays on holds the shop's log, and is given up after a while
 * rather than made against the guide.
 */
export async function backUpAndPutBack(
  chosen: Desk[],
  desks: Desk[],
  salesBetween: number,
  wholePc: boolean,
) {
  const [{ ledger }] = chosen;
  const others = desks.filter((desk) => !chosen.includes(desk));
  for (const desk of chosen) desk.awaitsPutBack = true;
  try {
    const copies = await Promise.all(chosen.map((desk) => backUpWhileOff(desk, wholePc)));
    const target = ledger.sales.size + salesBetween;
    ledger.salesAwaited = Math.max(ledger.salesAwaited, target);
    for (const giveUp = Date.now() + HOLDER_AWAITED_MS; ledger.sales.size < target && Date.now() < giveUp; )
      await delay(PAUSE_MS);
    for (const giveUp = Date.now() + HOLDER_AWAITED_MS; Date.now() < giveUp; await delay(PAUSE_MS)) {
      if (!holdsTheirLogs(chosen, others)) continue;
      if (await putBackWhileHeld(chosen, copies, others))
        return ledger.count(wholePc ? "whole PCs put back" : `put-backs of ${chosen.length} at once`);
      ledger.count("put-backs put off: no counter on held the shop's log");
    }
    ledger.count("put-backs given up: no counter on held the shop's log");
  } finally {
    for (const desk of chosen) desk.awaitsPutBack = false;
  }
}
