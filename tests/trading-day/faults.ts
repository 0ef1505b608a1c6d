// What goes wrong during the day. Each fault ends by itself, and several may overlap.
import { setTimeout as delay } from "node:timers/promises";
import type { FaultPlan } from "../../tools/cloud/faults";
import { salesOf } from "../../tools/cloud/features/sales";
import { replicaValue } from "../support/peers";
import type { ShopNetwork } from "../support/shop-network";
import type { Plan } from "./day";
import type { Desk } from "./desk";
import type { Dice } from "./dice";
import { backUpAndPutBack } from "./put-backs";

export interface Target {
  desk: Desk;
  /** The whole shop's. */
  desks: Desk[];
  dice: Dice;
}

export type Mishap = (target: Target) => Promise<unknown>;

/** A counter that finds no leader for 15 seconds bills by itself. */
const LONG_ENOUGH_TO_BILL_OFFLINE_MS = 18_000;

async function lasting(ms: number, begin: () => unknown, end: () => unknown) {
  begin();
  await delay(ms);
  end();
}

const briefly = (dice: Dice) => dice.between(300, 3000);

/** Until the others have sold this many, or at most this long. */
const AWAY_FOR_SALES = (keptSales: number) => 3 * keptSales;
const AWAY_AT_MOST_MS = 120_000;
/** Past the window and the memory of forgotten sales, which holds five windows more, and a window to spare. */
export const PAST_THE_MEMORY_SALES = (keptSales: number) => 7 * keptSales;
const PAST_THE_MEMORY_AT_MOST_MS = 300_000;
/** How long a fault that waits for a sale on its way waits before it strikes all the same. */
const SALE_AWAITED_MS = 30_000;

/**
 * Switched off, and kept off until the others have sold `sales` more, and the cloud has booked as many more if
 * `booked`; the shop trades on meanwhile.
 */
async function switchOffFor(desk: Desk, sales: number, atMostMs: number, booked = false) {
  const { ledger, cloud } = desk;
  const bookedNow = () => (booked ? Object.keys(salesOf(cloud.state)).length : 0);
  const [target, bookedTarget] = [ledger.sales.size + sales, bookedNow() + (booked ? sales : 0)];
  ledger.salesAwaited = Math.max(ledger.salesAwaited, target);
  const giveUp = Date.now() + atMostMs;
  const back = (async () => {
    while ((ledger.sales.size < target || bookedNow() < bookedTarget) && Date.now() < giveUp) {
      await delay(100);
    }
  })();
  desk.stayAwayUntil(back);
  await desk.cutPower();
  await back;
}

/** The sale that the counter charges once it is `where`, unless a while passes first. */
async function saleOnItsWay(desk: Desk, where: (saleId: string) => boolean) {
  for (const giveUp = Date.now() + SALE_AWAITED_MS; Date.now() < giveUp; await delay(2)) {
    const saleId = desk.unanswered?.requestId;
    if (saleId && !desk.lostPower && where(saleId)) return saleId;
  }
  return undefined;
}

/** Switched off until the shop's state has forgotten what the counter last sold, then started again. */
const awayPastTheWindow =
  (keptSales: number): Mishap =>
  ({ desk }) =>
    switchOffFor(desk, AWAY_FOR_SALES(keptSales), AWAY_AT_MOST_MS);

/**
 * A power cut once a sale is in the shop's log, mostly before its answer reaches the counter. The counter stays
 * off until the others' sales have gone past the window and the memory of forgotten ids, and then charges the
 * sale again. Only the counter's own receipt takes such a sale to the cloud, so the state holds it open all the
 * while, and the stock refreshes wait.
 */
const awayPastTheMemory =
  (keptSales: number): Mishap =>
  async ({ desk }) => {
    const inTheLog = (saleId: string) =>
      replicaValue(
        desk.counter,
        `SELECT count(*) FROM replica_entries WHERE instr(entry, CAST('${saleId}' AS BLOB))`,
      ) > 0;
    if (await saleOnItsWay(desk, inTheLog)) {
      desk.counter.signal("SIGSTOP"); // frozen until the power cut, so that it stores no answer meanwhile
      desk.ledger.count("sales in the log when the power went");
    }
    await switchOffFor(desk, PAST_THE_MEMORY_SALES(keptSales), PAST_THE_MEMORY_AT_MOST_MS, true);
  };

/**
 * Until the cloud has booked the counter's sale, the leader has its Ack, and the others' sales have taken it past
 * the window. Meanwhile the page's scheduler syncs, as it does behind the cashier's back.
 */
async function untilForgotten(desk: Desk, saleId: string, keptSales: number) {
  const acknowledged = `SELECT count(*) FROM pos_activation_receipts WHERE request_id='${saleId}' AND mesh_acked=1`;
  const giveUp = Date.now() + AWAY_AT_MOST_MS;
  while (desk.counter.value(acknowledged) === 0 && Date.now() < giveUp) {
    desk.counter.call("pos_sync_outbox").catch(() => {});
    await delay(500);
  }
  const booked = () => Object.keys(salesOf(desk.cloud.state)).length;
  const target = booked() + AWAY_FOR_SALES(keptSales);
  desk.ledger.salesAwaited = Math.max(
    desk.ledger.salesAwaited,
    desk.ledger.sales.size + AWAY_FOR_SALES(keptSales),
  );
  while (booked() < target && Date.now() < giveUp) await delay(100);
}

/**
 * A power cut once a sale is stored, before the page hears of it. The counter starts again at once, and the
 * page presses Complete Sale again with the same input only once the shop's state has forgotten the sale.
 */
const answerLostPastTheWindow =
  (keptSales: number): Mishap =>
  async ({ desk }) => {
    const after = (saleId: string) => untilForgotten(desk, saleId, keptSales);
    if (!(await desk.loseTheNextAnswer(SALE_AWAITED_MS, after))) return;
    desk.ledger.count("answers lost to a power cut");
    await desk.cutPower();
  };

/**
 * Counters backed up while off and put back from their copies once the shop has sold on for a while: their data
 * folders, or with `wholePc` their settings folders too. Only counters that are on and not already waiting for a
 * put-back are chosen, the target first; the fault waits a while for enough of them.
 */
const putBackFromBackup =
  (keptSales: number, counters: number, wholePc = false): Mishap =>
  async ({ desk, desks, dice }) => {
    const free = (each: Desk) => !each.awaitsPutBack && !each.lostPower;
    const inTurn = [desk, ...dice.shuffled(desks.filter((other) => other !== desk))];
    for (
      const giveUp = Date.now() + AWAY_AT_MOST_MS;
      inTurn.filter(free).length < counters;
      await delay(100)
    ) {
      if (Date.now() > giveUp) return desk.ledger.count("put-backs passed over: counters away");
    }
    const chosen = inTurn.filter(free).slice(0, counters);
    await backUpAndPutBack(chosen, desks, AWAY_FOR_SALES(keptSales), wholePc);
  };

const cloudFault =
  (plan: FaultPlan): Mishap =>
  async ({ desk, dice }) => {
    const fault = desk.cloud.fault("/", { ...plan, times: Infinity, when: () => dice.oneIn(3) });
    await delay(briefly(dice));
    fault.clear();
  };

const ANYWHERE: Record<string, Mishap> = {
  "power cut": ({ desk }) => desk.cutPower(),
  "power cut in a sale": async ({ desk, dice }) => {
    for (let wait = 0; !desk.unanswered && wait < 1000; wait++) await delay(1);
    await delay(dice.between(0, desk.quickestChargeMs * 2));
    await desk.cutPower();
  },
  "power cut while starting": async ({ desk, dice }) => {
    await desk.cutPower();
    await delay(briefly(dice));
    await desk.cutPower();
  },
  "hung counter": ({ desk: { counter }, dice }) =>
    lasting(
      briefly(dice),
      () => counter.signal("SIGSTOP"),
      () => counter.signal("SIGCONT"),
    ),
  "cloud down": ({ desk: { cloud }, dice }) =>
    lasting(
      briefly(dice),
      () => cloud.goOffline(),
      () => cloud.goOnline(),
    ),
  "lost replies": cloudFault({ loseReply: true }),
  "cloud errors": cloudFault({ status: 503 }),
  "expired tokens": async ({ desk }) => desk.cloud.expireTokens(),
};

function onTheNetwork(network: ShopNetwork): Record<string, Mishap> {
  const cutOff = (pc: number, ms: number) =>
    lasting(
      ms,
      () => network.cutOff(pc),
      () => network.reconnect(pc),
    );
  return {
    "short partition": ({ desk, dice }) => cutOff(desk.register, briefly(dice)),
    "long partition": ({ desk }) => cutOff(desk.register, LONG_ENOUGH_TO_BILL_OFFLINE_MS),
    "stalled internet": ({ desk, dice }) =>
      lasting(
        briefly(dice),
        () => network.stallInternet(desk.register),
        () => network.restoreInternet(desk.register),
      ),
  };
}

/** While one of these lasts, a counter is away with sales that it has not uploaded, and stock refreshes wait. */
export const LONG_FAULTS = [
  "long partition",
  "away past the window",
  "away past the memory",
  "answer lost past the window",
  "put back from its backup",
  "half the voters put back",
  "whole PC put back",
];

/**
 * Every kind of fault once in each round, so that even a short day meets them all. Most later rounds have no
 * long fault, or nearly every sale of a long day would be billed offline.
 */
export function* mishaps(
  dice: Dice,
  { keptSales, mode }: Pick<Plan, "keptSales" | "mode">,
  network?: ShopNetwork,
): Generator<[string, Mishap], never> {
  const everywhere = {
    ...ANYWHERE,
    "away past the window": awayPastTheWindow(keptSales),
    // These watch a sale on its way through the mesh's log and its confirmation.
    ...(mode === "mesh" && {
      "away past the memory": awayPastTheMemory(keptSales),
      "answer lost past the window": answerLostPastTheWindow(keptSales),
      // The counter group keeps no log to take back from the others.
      "put back from its backup": putBackFromBackup(keptSales, 1),
      "half the voters put back": putBackFromBackup(keptSales, 2),
      "whole PC put back": putBackFromBackup(keptSales, 1, true),
    }),
  };
  const kinds = Object.entries({ ...everywhere, ...(network && onTheNetwork(network)) });
  const brief = kinds.filter(([name]) => !LONG_FAULTS.includes(name));
  for (let round = 0; ; round++) yield* dice.shuffled(round % 4 === 0 ? kinds : brief);
}
