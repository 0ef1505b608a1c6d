import { expect, test } from "vitest";
import { KeyBurst } from "./key-burst";
import { SCANNER_KEY_GAP_MS, UNENDED_BURST_WAIT_MS } from "./scanner-timings";

const GS = "\u001d";
const every = (gap: number, count: number) => Array.from({ length: count }, (_, index) => index * gap);

/**
 * Presses the keys at their moments, as the page's guard does; `rolled` are the positions of keys pressed
 * while the one before was held. Gives the bursts and whether a suffix at `endAt` ends a scan.
 */
function judged(keys: string, times: number[], endAt: number, rolled: number[] = []) {
  const bursts: KeyBurst[] = [];
  [...keys].forEach((key, index) => {
    if (!bursts.at(-1)?.carriesOn(times[index])) bursts.push(new KeyBurst());
    bursts.at(-1)?.press(key, times[index], rolled.includes(index));
  });
  return { bursts: bursts.map(({ text }) => text), scan: bursts.at(-1)?.endsWith(endAt) };
}

test.each<[string, string, number[], number, string[], boolean, number[]?]>([
  ["a scanner's code", "8964000123456", every(3, 13), 39, ["8964000123456"], true],
  ["a produce code of four digits, the fewest of a scan", "4011", every(4, 4), 16, ["4011"], true],
  ["a wireless scanner's code", "40110", every(20, 5), 100, ["40110"], true],
  ["a keypad's 000 key", "000", every(3, 3), 9, ["000"], false],
  ["a person's digit and then the 000 key", "2000", every(15, 4), 60, ["2000"], false, [1]],
  ["a quick typist's rolled keys", "then", [0, 20, 40, 55], 300, ["then"], false, [1, 2, 3]],
  ["a quick typist who rolls one pair of four", "ches", [0, 26, 56, 80], 120, ["ches"], false, [2]],
  ["two keys rolled quickly by a person", "th", every(5, 2), 10, ["th"], false],
  ["keys a person types quickly", "401", every(SCANNER_KEY_GAP_MS + 1, 3), 93, ["4", "0", "1"], false],
  ["Enter a moment late", "8964000", every(3, 7), 18 + SCANNER_KEY_GAP_MS + 1, ["8964000"], true],
  [
    "Enter after a pause",
    "8964000",
    every(3, 7),
    18 + SCANNER_KEY_GAP_MS + UNENDED_BURST_WAIT_MS + 1,
    ["8964000"],
    false,
  ],
  [
    "a group separator inside a GS1 code",
    `01095011010209${GS}10AB`,
    every(3, 19),
    57,
    ["0109501101020910AB"],
    true,
  ],
  ["keys stamped by two clocks", "123456", [50, 40, 30, 20, 10, 0], 0, ["123456"], true],
  [
    "a pause inside a code, then a lone key",
    "8964000127",
    [...every(3, 6), ...every(3, 3).map((at) => at + 60), 200],
    201,
    ["896400", "012", "7"],
    false,
  ],
])("%s", (_name, keys, times, endAt, bursts, scan, rolled) => {
  expect(judged(keys, times, endAt, rolled)).toEqual({ bursts, scan });
});

test.each([
  ["a page that keeps up waits out the gap", 10, 10, SCANNER_KEY_GAP_MS],
  ["a page that handles the key late gives it at once", 10, 110, 0],
  ["a clock behind the key's own waits no longer than the gap", 500, 0, SCANNER_KEY_GAP_MS],
])("%s", (_name, pressedAt, now, remaining) => {
  const burst = new KeyBurst();
  burst.press("1", pressedAt);
  expect(burst.remainingAfter(now)).toBe(remaining);
});

test.each<[string, string, number, number, boolean]>([
  ["a person's key, let go a while before the next burst", "92", 80, 150, true],
  ["a scanner's key let go late, the next pressed at once", "92", 60, 63, false],
  ["a person's lone key let go just before a scan", "9", 70, 72, true],
  ["a scanner's key let go at once", "92", 1, 200, false],
])("%s", (_name, keys, heldFor, nextAt, byHand) => {
  const burst = new KeyBurst();
  for (const [index, key] of [...keys].entries()) burst.press(key, index - keys.length + 1);
  burst.release(0, heldFor);
  expect(burst.byHandBefore(nextAt)).toBe(byHand);
});
