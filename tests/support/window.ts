import { onTestFinished } from "vitest";
import type { CloudAddress } from "./home";
import { Till, type TillOptions } from "./till";

export type { Till };

/** Opens the real window on its first start. It is closed and removed when the test finishes. */
export function openTill(cloud: CloudAddress, options: TillOptions = {}) {
  const till = new Till(cloud, options);
  onTestFinished(() => till.dispose());
  return till.start();
}
