import { onTestFinished } from "vitest";
import type { CloudOptions } from "../../tools/cloud/cloud";
import { startCloud } from ".";
import { Cashier } from "./cashier";
import type { CloudAddress } from "./home";
import { Till, type TillOptions } from "./till";

export type { Cashier, Till };

/** Opens the real window on its first start. It is closed and removed when the test finishes. */
export function openTill(cloud: CloudAddress, options: TillOptions = {}) {
  const till = new Till(cloud, options);
  onTestFinished(() => till.dispose());
  return till.start();
}

/** A cloud and a window at which the cashier has opened the first register with Rs 5,000. */
export async function openShop(shop: CloudOptions = {}, options: TillOptions = {}) {
  const cloud = await startCloud(shop);
  const till = await openTill(cloud, options);
  const cashier = new Cashier(till, cloud);
  await cashier.startShift();
  return { cloud, till, cashier };
}
