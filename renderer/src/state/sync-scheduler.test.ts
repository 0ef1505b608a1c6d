import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { installFakeShell } from "../testing/fake-shell";

beforeEach(() => {
  vi.useFakeTimers();
  vi.resetModules();
});
afterEach(() => vi.useRealTimers());

async function start(status: () => object, sync: () => unknown = () => ({ failed: 0 })) {
  const shell = installFakeShell({ pos_outbox_status: status, pos_sync_outbox: sync });
  const scheduler = await import("./sync-scheduler");
  const { syncIndicator } = await import("./sync-indicator");
  scheduler.startSyncScheduler();
  const runsAfter = async (ms: number) => {
    await vi.advanceTimersByTimeAsync(ms);
    return shell.argumentsOf("pos_sync_outbox").length;
  };
  return { ...scheduler, syncIndicator, runsAfter };
}

test("a burst of requests costs one run, and a pause holds all back", async () => {
  const { scheduleSync, pauseSync, runsAfter, syncIndicator } = await start(() => ({}));
  scheduleSync("sale-complete");
  await runsAfter(1000);
  scheduleSync("order-status");
  expect([await runsAfter(1499), await runsAfter(1)]).toEqual([0, 1]);
  expect(syncIndicator.get()).toMatchObject({ label: "Online - Synced", syncing: false });

  scheduleSync("sale-complete");
  const resume = pauseSync();
  expect(await runsAfter(600_000)).toBe(1);
  resume();
  expect(syncIndicator.get().syncing).toBe(false);
});

test("a manual run goes on while the backlog shrinks", async () => {
  const backlog = [120, 70, 20, 20];
  const { scheduleSync, runsAfter, syncIndicator } = await start(() => ({ queued: backlog.shift() }));
  scheduleSync("manual");
  expect(await runsAfter(0)).toBe(3);
  expect(syncIndicator.get().label).toBe("20 pending sync");
});

test("failing runs back off, and automatic runs wait for a quiet operator", async () => {
  const { runsAfter, syncIndicator } = await start(
    () => ({}),
    () => Promise.reject("Network error"),
  );
  await runsAfter(299_000);
  window.dispatchEvent(new Event("keydown"));
  expect([await runsAfter(20_999), await runsAfter(1)]).toEqual([0, 1]);
  for (const [index, seconds] of [15, 30, 60, 120, 300, 300].entries()) {
    expect([await runsAfter(seconds * 1000 - 1), await runsAfter(1)]).toEqual([index + 1, index + 2]);
  }
  expect(syncIndicator.get().label).toBe("Pull failed");
});

test("conflicts alone are retried only by hand", async () => {
  const { scheduleSync, runsAfter, syncIndicator } = await start(() => ({ conflicts: 3 }));
  expect(await runsAfter(400_000)).toBe(0);
  expect(syncIndicator.get().label).toBe("3 sync conflict");
  scheduleSync("manual");
  expect(await runsAfter(0)).toBe(1);
});
