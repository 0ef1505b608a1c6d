import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, test } from "vitest";
import { FieldBurst } from "./field-burst";
import type { GuardedField } from "./scan-fields";
import { useScreenScanTaker } from "./scan-takers";

const taken: string[] = [];

function SaleScreen() {
  useScreenScanTaker((code) => void taken.push(code));
  return null;
}

beforeEach(() => {
  taken.length = 0;
  render(<SaleScreen />);
});

afterEach(() => {
  cleanup();
  document.body.replaceChildren();
});

/** A field that holds its keys, with the focus, whose text is `text`. */
function field(text = ""): GuardedField {
  const element = document.createElement("input");
  element.value = text;
  document.body.append(element);
  element.focus();
  return {
    element,
    holds: true,
    insert(inserted) {
      element.value += inserted;
    },
    replace(text) {
      element.value = text;
    },
    keep() {
      const kept = element.value;
      return () => {
        element.value = kept;
      };
    },
  };
}

/** Presses `keys` `gap` ms apart from `from`, as the guard does: each claimed, then its character held. */
function pressed(into: GuardedField, keys: string, from: number, gap = 3, cut?: FieldBurst, rolled = -1) {
  const burst = new FieldBurst(into, cut);
  for (const [index, key] of [...keys].entries()) {
    burst.keys.press(key, from + index * gap, index === rolled);
    burst.claim();
    burst.hold(into, key);
  }
  return burst;
}

test("a person's held keys go into their field once, and stay there", () => {
  const note = field("ab");
  const burst = pressed(note, "x", 0);
  expect(note.element.value).toBe("ab");
  burst.giveAllHeld();
  burst.giveAllHeld();
  expect(note.element.value).toBe("abx");
});

test("a scan takes back the keys its field got before it was plain, and goes where scans are taken", () => {
  const note = field("ab");
  const burst = pressed(note, "20", 0);
  burst.giveAllHeld();
  expect(note.element.value).toBe("ab20");
  for (const [index, key] of [..."00046"].entries()) {
    burst.keys.press(key, 6 + 3 * index);
    burst.claim();
    burst.hold(note, key);
  }
  expect(note.element.value).toBe("ab");
  burst.takeAsScan();
  expect([note.element.value, taken]).toEqual(["ab", ["2000046"]]);
});

test("a product's barcode field gets the scan in place of the code typed there", () => {
  const barcode = { ...field("8960001"), takes: "code" as const };
  const burst = pressed(barcode, "2000046", 0);
  burst.takeAsScan();
  expect([barcode.element.value, taken]).toEqual(["2000046", []]);
});

/** Both keys of the cut let go 1 ms after they went down, as a scanner lets them go. */
function letGoAtOnce(cut: FieldBurst) {
  for (const at of [0, 3]) cut.release(at, 1);
}

/**
 * Two keys cut off by a pause, then a scan's eleven from `from` ms. The guard gives the cut's keys to
 * their field before the scan's first key unless they may be its own (`given`), and may give them
 * anyway when its page was slow.
 */
test.each<[string, string, string, (cut: FieldBurst) => void, number, boolean]>([
  ["a stall's cut, held", "", "2000000000046", () => {}, 100, false],
  ["a stall's cut, given already", "", "2000000000046", () => {}, 100, true],
  ["a cut whose key a stalled scanner held", "", "2000000000046", (cut) => cut.release(3, 80), 95, true],
  ["a cut with a rolled key", "20", "00000000046", (cut) => cut.keys.press("0", 4, true), 100, true],
  ["a cut whose key a hand held", "20", "00000000046", (cut) => cut.release(3, 80), 100, true],
  ["a cut too long before", "20", "00000000046", () => {}, 3 + 231, true],
  ["a piece at a scanner's pace, 300 ms before", "", "2000000000046", letGoAtOnce, 3 + 300, false],
  ["a piece at a scanner's pace, 500 ms before", "20", "00000000046", letGoAtOnce, 3 + 500, true],
])("%s before a scan: its field keeps %j, the scan is %s", (_, kept, code, typed, from, given) => {
  const search = field();
  const cut = pressed(search, "20", 0);
  typed(cut);
  if (given) cut.giveAllHeld();
  pressed(search, "00000000046", from, 3, cut).takeAsScan();
  expect([search.element.value, taken]).toEqual([kept, [code]]);
});

test("a burst keeps only the cut just before it: keys cut before that go into their field", () => {
  const [first, second] = [field(), field()];
  const oldest = pressed(first, "1", 0);
  const cut = pressed(second, "2", 100, 3, oldest);
  const burst = new FieldBurst(second, cut);
  expect([first.element.value, second.element.value, cut.cut, burst.cut]).toEqual(["1", "", undefined, cut]);
});

test("a scan that has gone where scans go is no cut of the burst after it, and leaves its field as it was", () => {
  const note = field("ab");
  const scan = pressed(note, "2000046", 0);
  scan.takeAsScan();
  const person = pressed(note, "o", 300, 3, scan);
  person.giveAllHeld();
  expect([note.element.value, person.cut, taken]).toEqual(["abo", undefined, ["2000046"]]);
});

test.each([
  ["that has changed nothing yet goes with the field the focus moved to", "", "2"],
  ["that holds keys already stays with its field", "1", "12"],
])("a burst %s", (_, before, held) => {
  const [search, popup] = [field(), field("1")];
  const burst = pressed(search, before, 0);
  burst.hold(popup, "2");
  burst.giveAllHeld();
  expect(before ? search.element.value : popup.element.value).toBe(before ? held : `1${held}`);
});
