import { expect, test } from "vitest";
import { KeyBurst, SCANNER_KEY_GAP_MS } from "./key-burst";

/**
 * Plays keys pressed at the given moments into a field, as the page's guard does. `handOverAfter`
 * holds the keys after which the page's timer fired before the next key was handled: always for a
 * page that keeps up, only now and then for one that handles keys late. Gives what Enter found and
 * what the field shows.
 */
function played(keys: string, times: number[], enterAt: number, handOverAfter: number[] = []) {
  const burst = new KeyBurst();
  let field = "";
  let given = "";
  [...keys].forEach((key, index) => {
    const { typed, reclaimed } = burst.press(key, times[index]);
    if (reclaimed) field = field.slice(0, field.length - given.length);
    field += typed;
    given = "";
    if (handOverAfter.includes(index)) {
      const more = burst.handOver();
      field += more;
      given += more;
    }
  });
  const scan = burst.scanned(enterAt);
  if (scan?.reclaimed) field = field.slice(0, field.length - given.length);
  if (!scan) field += burst.release();
  return { scanned: scan?.code, field };
}

const every = (gap: number, count: number) => Array.from({ length: count }, (_, index) => index * gap);
const slow = SCANNER_KEY_GAP_MS + 1;
const code = "8964000123456";
const all = [...code].map((_, index) => index);

test.each([
  ["a scanner's code", code, every(3, 13), 39, [], code, ""],
  ["a scanned label with letters", "SKU-ABC-12", every(2, 10), 20, [], "SKU-ABC-12", ""],
  ["a cashier's quantity", "12", every(120, 2), 300, [0, 1], undefined, "12"],
  ["a code typed by hand", "896400", every(slow, 6), 6 * slow, [0, 1, 2, 3, 4, 5], undefined, "896400"],
  ["too short to be a code", "12345", every(3, 5), 15, [], undefined, "12345"],
  ["Enter after a pause", code, every(3, 13), 36 + slow, [], undefined, code],
  [
    "a pause inside the burst",
    code,
    [...every(3, 6), ...every(3, 7).map((t) => t + 15 + slow)],
    60 + slow,
    [],
    "0123456",
    "896400",
  ],
  ["a page that handles keys late", code, every(3, 13), 39, [0, 2, 3, 9], code, ""],
  ["a page whose timer fires after every key", code, every(3, 13), 39, all, code, ""],
  ["a burst handed over, then Enter after a pause", code, every(3, 13), 36 + slow, all, undefined, code],
  [
    "typed keys handed over, then a burst",
    "7896400012345",
    [0, ...every(3, 12).map((t) => t + 200)],
    240,
    [0, 5],
    "896400012345",
    "7",
  ],
])("%s", (_name, keys, times, enterAt, handOverAfter, scanned, field) => {
  expect(played(keys, times, enterAt, handOverAfter)).toEqual({ scanned, field });
});
