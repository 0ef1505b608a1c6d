import { debugRecord } from "../bridge/debug-log";
import { onWindowEvents, raise } from "../bridge/events";
import { sameJson } from "../bridge/values";
import { type OnlineOrder, ORDER_STAGES } from "../commands/online-order";
import { listLocalOnlineOrders, pullOnlineOrders } from "../commands/orders";
import { runtime } from "./runtime";
import { idleForMs } from "./user-activity";

const FIRST_POLL_MS = 3000;
const POLL_INTERVAL_MS = 10_000;
const LONGEST_WAIT_MS = 300_000;
const QUIET_MS = 1500;

export function onlineOrders(): OnlineOrder[] {
  return runtime.get().onlineOrders;
}

export function setOnlineOrders(orders: OnlineOrder[]) {
  if (sameJson(orders, onlineOrders())) return;
  runtime.update({ onlineOrders: orders });
  raise("brimvale:online-orders-changed", {
    newOrderCount: orders.filter(({ status }) => status === "NEW").length,
  });
}

export function replaceOrder(next: OnlineOrder) {
  setOnlineOrders(onlineOrders().map((order) => (order.id === next.id ? next : order)));
}

/** Newest first. */
export function orderSort(a: OnlineOrder, b: OnlineOrder): number {
  return Date.parse(b.placedAt) - Date.parse(a.placedAt) || b.id.localeCompare(a.id, "en", { numeric: true });
}

function merge(current: OnlineOrder[], incoming: OnlineOrder[], pick: typeof withLaterStage) {
  const byId = new Map(current.map((order) => [order.id, order]));
  for (const order of incoming) {
    const old = byId.get(order.id);
    byId.set(order.id, old ? pick(old, order) : order);
  }
  return [...byId.values()].sort(orderSort);
}

/** A slow answer must not move an order back. */
function withLaterStage(old: OnlineOrder, fresh: OnlineOrder): OnlineOrder {
  const behind = ORDER_STAGES.indexOf(fresh.status) < ORDER_STAGES.indexOf(old.status);
  return behind ? { ...fresh, status: old.status } : fresh;
}

/** For a refresh that the operator asked for: a step that was never sent gives way to the cloud's order. */
export function mergeRefreshedOrders(current: OnlineOrder[], pulled: OnlineOrder[]): OnlineOrder[] {
  return merge(current, pulled, (old, fresh) => (old.changedOnPage ? fresh : withLaterStage(old, fresh)));
}

/** For the cached list when the screen opens: steps that were never sent stay as they are. */
export function mergeCachedOrders(current: OnlineOrder[], cached: OnlineOrder[]): OnlineOrder[] {
  return merge(current, cached, (old, fresh) => (old.changedOnPage ? old : withLaterStage(old, fresh)));
}

/** For reads in the background: every pending copy stays as it is. */
export function mergePolledOrders(current: OnlineOrder[], polled: OnlineOrder[]): OnlineOrder[] {
  return merge(current, polled, (old, fresh) => {
    const pendingOnlyHere = old.syncState === "PENDING_UPLOAD" && fresh.syncState !== "PENDING_UPLOAD";
    return old.changedOnPage || pendingOnlyHere ? old : withLaterStage(old, fresh);
  });
}

export function takePolledOrders(polled: OnlineOrder[]): number {
  setOnlineOrders(mergePolledOrders(onlineOrders(), polled));
  return polled.length;
}

/** Keeps the list fresh in quiet moments until the returned function is called. */
export function pollOnlineOrders(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  let running = false;
  let failures = 0;

  function arm(delayMs: number) {
    clearTimeout(timer);
    if (!stopped)
      timer = setTimeout(() => (idleForMs() < QUIET_MS ? arm(FIRST_POLL_MS) : run("interval")), delayMs);
  }

  async function run(reason: string) {
    if (running || !navigator.onLine) return;
    running = true;
    try {
      const local = takePolledOrders(await listLocalOnlineOrders());
      const live = takePolledOrders(await pullOnlineOrders());
      debugRecord("onlineOrders.refresh", { reason, local, live });
      failures = 0;
    } catch (error) {
      debugRecord("onlineOrders.refresh.error", { reason, error });
      failures = Math.min(failures + 1, 5);
    }
    running = false;
    arm(Math.min(POLL_INTERVAL_MS * 2 ** failures, LONGEST_WAIT_MS));
  }

  arm(FIRST_POLL_MS);
  const stopListening = onWindowEvents(["online"], () => run("online"));
  return () => {
    stopped = true;
    clearTimeout(timer);
    stopListening();
  };
}
