// What goes wrong during the day. Each fault ends by itself, and several may overlap.
import { setTimeout as delay } from "node:timers/promises";
import type { FaultPlan } from "../../tools/cloud/faults";
import type { ShopNetwork } from "../support/shop-network";
import type { Desk } from "./desk";
import type { Dice } from "./dice";

export interface Target {
  desk: Desk;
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

/** Switched off until the shop's state has forgotten what the counter last sold, then started again. */
const awayPastTheWindow =
  (keptSales: number): Mishap =>
  async ({ desk }) => {
    const { ledger } = desk;
    const target = ledger.sales.size + AWAY_FOR_SALES(keptSales);
    const giveUp = Date.now() + AWAY_AT_MOST_MS;
    const back = (async () => {
      while (ledger.sales.size < target && Date.now() < giveUp) await delay(100);
    })();
    desk.stayAwayUntil(back);
    await desk.cutPower();
    await back;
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
const LONG_FAULTS = ["long partition", "away past the window"];

/**
 * Every kind of fault once in each round, so that even a short day meets them all. Most later rounds have no
 * long fault, or nearly every sale of a long day would be billed offline.
 */
export function* mishaps(
  dice: Dice,
  keptSales: number,
  network?: ShopNetwork,
): Generator<[string, Mishap], never> {
  const everywhere = { ...ANYWHERE, "away past the window": awayPastTheWindow(keptSales) };
  const kinds = Object.entries({ ...everywhere, ...(network && onTheNetwork(network)) });
  const brief = kinds.filter(([name]) => !LONG_FAULTS.includes(name));
  for (let round = 0; ; round++) yield* dice.shuffled(round % 4 === 0 ? kinds : brief);
}
