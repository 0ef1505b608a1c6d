// A trading day under faults. The seed fixes every choice of the cashiers and the faults, but not the timing
// of the real processes. For a long day, or to repeat one:
//
//   DAY_SALES=2500 DAY_FAULTS=125 DAY_SEED=7 npx vitest run trading-day
//
// DAY_KEPT_SALES sets how many acknowledged sales the shop's state keeps; the day's is small, so that it forgets
// often, and a counter that is away for longer meets a state that has forgotten its sales.
import { randomInt } from "node:crypto";
import { test } from "vitest";
import { NEEDS_NAMESPACES } from "../support/shop-network";
import { checkBooks, checkOverselling } from "./books";
import { openShop, type Plan, type ShopMode, trade } from "./day";
import { reconcile, uploadSales } from "./evening";
import { PAST_THE_MEMORY_SALES } from "./faults";
import { salesInLastSnapshot } from "./shared-state";

const {
  DAY_SEED = `${randomInt(1_000_000)}`,
  DAY_SALES = "120",
  DAY_FAULTS = "12",
  DAY_KEPT_SALES = "10",
} = process.env;

/** The day's test for a shop whose counters sell together in this way. */
export function tradeADay(mode: ShopMode) {
  const plan: Plan = {
    seed: DAY_SEED,
    sales: Number(DAY_SALES),
    faults: Number(DAY_FAULTS),
    keptSales: Number(DAY_KEPT_SALES),
    mode,
  };
  const timeout =
    400_000 + (plan.sales + PAST_THE_MEMORY_SALES(plan.keptSales)) * 1000 + plan.faults * 10_000;

  test(`the books add up after a day of faults (DAY_SEED=${plan.seed})`, { timeout }, async () => {
    const shop = await openShop(plan);
    if (!shop.network) console.warn(`No counter is cut off today: ${NEEDS_NAMESPACES}.`);
    try {
      await trade(shop, plan);
      await uploadSales(shop);
      checkOverselling(shop);
      await reconcile(shop);
      await checkBooks(shop);
    } finally {
      const kept = () => shop.desks.map(salesInLastSnapshot).map((count) => count ?? "none");
      const snapshots = mode === "mesh" ? `; sales in each counter's last snapshot: ${kept()}` : "";
      console.log(`Day ${plan.seed} (${mode}): ${shop.ledger.summary()}${snapshots}`);
    }
  });
}
