import { onPageEvent, onWindowEvents } from "../../bridge/events";
import { createStore } from "../../bridge/store";
import { ignore } from "../../bridge/values";
import { countNewOnlineOrders } from "../../commands/orders";

const FIRST_READ_MS = 2000;
const READ_INTERVAL_MS = 60_000;
const AFTER_CHANGE_MS = 200;
const SHORTEST_GAP_MS = 5000;

/** Null until a count has been read. */
export const newOrderCount = createStore<number | null>(null);

/** Keeps the count current until the returned function is called. */
export function followNewOrderCount(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let generation = 0;
  let lastRead = 0;

  function supersede(): number {
    clearTimeout(timer);
    return ++generation;
  }

  function arm(delayMs: number) {
    supersede();
    timer = setTimeout(read, delayMs);
  }

  async function read() {
    const mine = supersede();
    lastRead = Date.now();
    const count = (await countNewOnlineOrders().catch(ignore)) ?? -1;
    if (mine !== generation) return;
    if (Number.isInteger(count) && count >= 0) newOrderCount.set(count);
    arm(READ_INTERVAL_MS);
  }

  arm(newOrderCount.get() === null ? FIRST_READ_MS : READ_INTERVAL_MS);
  const stops = [
    supersede,
    onPageEvent("brimvale:online-orders-changed", () => arm(AFTER_CHANGE_MS)),
    onWindowEvents(["online", "focus"], () => Date.now() - lastRead >= SHORTEST_GAP_MS && read()),
  ];
  return () => {
    for (const stop of stops) stop();
  };
}
