import { expect, test } from "vitest";
import { KeyBurst, SCANNER_KEY_GAP_MS } from "./key-burst";

/** Presses the keys at the given moments, then Enter; gives what Enter found and what was handed back. */
function typed(keys: string, times: number[], enterAt: number) {
  const burst = new KeyBurst();
  const handedBack = [...keys].map((key, index) => burst.press(key, times[index])).join("");
  return { scanned: burst.scanned(enterAt), handedBack: handedBack + burst.release() };
}

const every = (gap: number, count: number) => Array.from({ length: count }, (_, index) => index * gap);
const slow = SCANNER_KEY_GAP_MS + 1;

test.each([
  ["a scanner's code", "8964000123456", every(3, 13), 39, "8964000123456", ""],
  ["a scanned label with letters", "SKU-ABC-12", every(2, 10), 20, "SKU-ABC-12", ""],
  ["a cashier's quantity", "12", every(120, 2), 300, undefined, "12"],
  ["a code typed by hand", "896400", every(slow, 6), 6 * slow, undefined, "896400"],
  ["too short to be a code", "12345", every(3, 5), 15, undefined, "12345"],
  ["Enter after a pause", "8964000123456", every(3, 13), 36 + slow, undefined, "8964000123456"],
  [
    "a pause inside the burst",
    "8964000123456",
    [...every(3, 6), ...every(3, 7).map((t) => t + 15 + slow)],
    60 + slow,
    "0123456",
    "896400",
  ],
])("%s", (_name, keys, times, enterAt, scanned, handedBack) => {
  expect(typed(keys, times, enterAt)).toEqual({ scanned, handedBack });
});
