import { setTimeout as delay } from "node:timers/promises";

const POLL_MS = 25;

/** Polls until the probe gives a truthy value, and gives that. A probe that throws is tried again. */
export async function waitFor<T>(what: string, probe: () => T | Promise<T>, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let cause: unknown;
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      cause = error;
    }
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`, { cause });
    await delay(POLL_MS);
  }
}
