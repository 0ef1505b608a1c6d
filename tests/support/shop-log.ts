// What a test reads of a shop's log and its cloud: who leads, what was billed offline, what the cloud booked.

import type { Cloud } from "../../tools/cloud/cloud";
import { salesOf } from "../../tools/cloud/features/sales";
import { clusterOf, replicaValue, submitTo } from "./peers";
import type { Shift } from "./shift";

export const offlineSales = ({ counter }: Shift) => counter.value("SELECT count(*) FROM mesh_offline_sales");

export const lastIndex = ({ counter }: Shift) =>
  replicaValue(counter, "SELECT MAX(idx) FROM replica_entries");

export const soldUnits = (cloud: Cloud, sku: string) =>
  Object.values(salesOf(cloud.state))
    .flatMap(({ items }) => items)
    .filter(({ productId }) => productId === cloud.product(sku).id)
    .reduce((sum, { quantity }) => sum + Number(quantity), 0);

/** The counter that leads, if any; one that does not listen yet does not. */
export async function leaderAmong(shifts: Shift[], cloud: Cloud) {
  for (const { counter } of shifts) {
    const answer = await submitTo(counter, clusterOf(cloud), { read: true, stock: false }).catch(
      () => undefined,
    );
    if (answer?.status === 200) return counter;
  }
}
