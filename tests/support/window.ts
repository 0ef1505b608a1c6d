import { onTestFinished } from "vitest";
import type { CloudOptions } from "../../tools/cloud/cloud";
import { startCloud, startSignedInCounter } from ".";
import { Cashier } from "./cashier";
import type { CloudAddress } from "./home";
import { waitForMesh } from "./peers";
import { openShift } from "./shift";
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

/** A window in a mesh with a second, headless counter, each with a register open. */
export async function openShopWithRival() {
  const cloud = await startCloud();
  const rival = await openShift(await startSignedInCounter(cloud, { speed: 20 }), { register: 1 });
  const till = await openTill(cloud);
  const cashier = new Cashier(till, cloud);
  await cashier.startShift();
  await waitForMesh([rival.counter, till]);
  return { cloud, rival, till, cashier };
}
