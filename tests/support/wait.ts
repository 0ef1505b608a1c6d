import { setTimeout as delay } from "node:timers/promises";

const POLL_MS = 25;

/**
 * The probe's answer, or a rejection once the deadline has passed without one: a probe that never answers,
 * as a window's page that a busy machine holds still, must not hold its wait past the wait's own end.
 */
export function answerBy<T>(probe: () => T | Promise<T>, deadline: number): Promise<T> {
  const answer = Promise.resolve().then(probe);
  answer.catch(() => {}); // an answer that comes too late is dropped
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new Error("The last try had not answered")),
      Math.max(0, deadline - Date.now()),
    );
  });
  return Promise.race([answer, late]).finally(() => clearTimeout(timer));
}

/** Polls until the probe gives a truthy value, and gives that. A probe that throws is tried again. */
export async function waitFor<T>(what: string, probe: () => T | Promise<T>, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let cause: unknown;
    try {
      const value = await answerBy(probe, deadline);
      if (value) return value;
    } catch (error) {
      cause = error;
    }
    if (Date.now() >= deadline) throw new Error(`Timed out waiting for ${what}`, { cause });
    await delay(POLL_MS);
  }
}
