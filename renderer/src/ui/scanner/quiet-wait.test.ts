import { afterEach, expect, test, vi } from "vitest";
import { QuietWait } from "./quiet-wait";
import { LATE_TIMER_MS } from "./scanner-timings";

/** A page clock that the test moves, and timers that fire when the test says. */
function pageClock() {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  let now = 1000;
  vi.spyOn(performance, "now").mockImplementation(() => now);
  return {
    /** The timers due within `ms` fire, `busy` ms later on the page's clock than they were due. */
    pass(ms: number, busy = 0) {
      now += ms + busy;
      vi.advanceTimersByTime(ms);
    },
  };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

test.each([
  ["a page that kept up runs it when due", 0, 1],
  ["a page that was busy past the timer waits a moment more", LATE_TIMER_MS + 1, 0],
  ["a timer late by no more than a moment still counts as on time", LATE_TIMER_MS, 1],
])("%s", (_, busy, calls) => {
  const clock = pageClock();
  const then = vi.fn();
  new QuietWait().after(30, then);
  clock.pass(29);
  expect(then).not.toHaveBeenCalled();
  clock.pass(1, busy);
  expect(then).toHaveBeenCalledTimes(calls);
  clock.pass(LATE_TIMER_MS);
  expect(then).toHaveBeenCalledTimes(1);
});

test("a new wait replaces the last, and a stopped one never runs", () => {
  const clock = pageClock();
  const [first, second] = [vi.fn(), vi.fn()];
  const wait = new QuietWait();
  wait.after(30, first);
  wait.after(50, second);
  clock.pass(60);
  wait.after(30, first);
  wait.stop();
  clock.pass(60);
  expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
});

test("a wait stopped while the window is still handing over its keys never runs", async () => {
  const clock = pageClock();
  const answers: (() => void)[] = [];
  const invoke = vi.fn(() => new Promise((answer) => answers.push(() => answer("1.0.0"))));
  vi.stubGlobal("__BRIMVALE_SHELL__", { invoke, listen: () => () => {} });
  const then = vi.fn();
  const wait = new QuietWait();
  wait.after(30, then);
  clock.pass(30);
  expect(invoke).toHaveBeenCalledTimes(1);
  wait.stop();
  answers.shift()?.();
  await vi.advanceTimersByTimeAsync(0);
  expect(then).not.toHaveBeenCalled();
});
