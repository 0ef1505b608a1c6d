// What a scenario starts through these helpers is ended and removed when its test finishes.
import { onTestFinished } from "vitest";
import { Cloud, type CloudOptions } from "../../tools/cloud/cloud";
import type { User } from "../../tools/cloud/state";
import { Counter, type CounterOptions } from "./counter";
import type { CloudAddress } from "./home";
import { removeFolderOf } from "./kept-folders";
import { openShift } from "./shift";

export { openShift, type Shift } from "./shift";
export { waitFor } from "./wait";
export type { Cloud, Counter };

export async function startCloud(options: CloudOptions = {}) {
  const cloud = await Cloud.start(options);
  onTestFinished(() => cloud.stop());
  return cloud;
}

/** A counter on its first start: nobody is signed in. */
export async function startCounter(cloud: CloudAddress, options: CounterOptions = {}) {
  const counter = new Counter(cloud, options);
  onTestFinished(async (context) => {
    await counter.kill();
    removeFolderOf(context, counter.home.path);
  });
  return counter.start();
}

/** A counter that has its device id, a remembered sign-in (the cashier's by default) and the catalogue. */
export async function startSignedInCounter(cloud: Cloud, options: CounterOptions & { user?: User } = {}) {
  const counter = await startCounter(cloud, options);
  await counter.call("pos_device_id");
  await counter.signIn(options.user ?? cloud.users.cashier, true);
  await counter.call("pos_pull_catalog");
  return counter;
}

/** A cloud and one counter with hurried workers, at which the cashier has opened the first register. */
export async function startShop({
  shop,
  generatedProducts,
  ...options
}: CounterOptions & Pick<CloudOptions, "shop" | "generatedProducts"> = {}) {
  const cloud = await startCloud({ shop, generatedProducts });
  const counter = await startSignedInCounter(cloud, { speed: 50, ...options });
  return { cloud, counter, shift: await openShift(counter) };
}
