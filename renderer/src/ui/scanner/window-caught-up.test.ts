import { afterEach, expect, test, vi } from "vitest";
import { afterWindowCaughtUp } from "./window-caught-up";

/** A window whose answers the test gives, one call at a time. */
function windowAnsweringByHand() {
  const answers: (() => void)[] = [];
  const invoke = vi.fn(() => new Promise<unknown>((answer) => answers.push(() => answer("1.0.0"))));
  vi.stubGlobal("__BRIMVALE_SHELL__", { invoke, listen: () => () => {} });
  const answerNext = async () => {
    answers.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
  };
  return { invoke, answerNext };
}

const press = (type: "keydown" | "keyup") => window.dispatchEvent(new KeyboardEvent(type, { key: "2" }));

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

test("a call through the window that a key event overtook is made again, until one comes back alone", async () => {
  vi.useFakeTimers();
  const window = windowAnsweringByHand();
  const then = vi.fn();
  afterWindowCaughtUp(then);

  press("keyup");
  await window.answerNext();
  expect(then).not.toHaveBeenCalled();
  expect(window.invoke).toHaveBeenCalledTimes(2);

  await window.answerNext();
  expect(then).toHaveBeenCalledTimes(1);
});

test.each([
  ["cancelled before the window answers", true, 0, 0],
  ["a window that never answers, after a second", false, 1000, 1],
])("%s", async (_, cancel, waitMs, calls) => {
  vi.useFakeTimers();
  const window = windowAnsweringByHand();
  const then = vi.fn();
  const stop = afterWindowCaughtUp(then);
  if (cancel) stop();
  await vi.advanceTimersByTimeAsync(waitMs);
  if (cancel) await window.answerNext();
  expect(then).toHaveBeenCalledTimes(calls);
});

test("without a window, as in a browser, it runs at once", () => {
  const then = vi.fn();
  afterWindowCaughtUp(then);
  expect(then).toHaveBeenCalledTimes(1);
});
