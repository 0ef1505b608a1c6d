import { expect, test } from "vitest";
import { KeyReader } from "./key-reading";
import { KEY_HELD_AT_MOST_MS } from "./scanner-timings";

function keyEvent(type: "keydown" | "keyup", key: string, at: number, init: KeyboardEventInit = {}) {
  const event = new KeyboardEvent(type, { key, ...init });
  Object.defineProperty(event, "timeStamp", { value: at });
  return event;
}

const plain = { rolled: false, separator: false, suffix: false, character: false };

/** `+` lets the key before go; `~` is the window losing the keyboard. */
test.each<[string, [string, number, KeyboardEventInit?][], object | undefined]>([
  ["a digit", [["2", 0]], { ...plain, key: "2", at: 0, character: true }],
  ["Shift, which a scanner presses along with a letter", [["Shift", 0]], undefined],
  ["Enter", [["Enter", 0]], { ...plain, key: "Enter", suffix: true }],
  ["Tab", [["Tab", 0]], { ...plain, key: "Tab", suffix: true }],
  [
    "a group separator sent as Ctrl+]",
    [["]", 0, { ctrlKey: true }]],
    { ...plain, key: "]", separator: true },
  ],
  ["Ctrl+Alt+], no scanner's", [["]", 0, { ctrlKey: true, altKey: true }]], { ...plain, key: "]" }],
  ["a letter held down", [["a", 0, { repeat: true }]], { ...plain, key: "a" }],
  ["a letter through an input method", [["a", 0, { isComposing: true }]], { ...plain, key: "a" }],
  ["a letter with Alt", [["a", 0, { altKey: true }]], { ...plain, key: "a" }],
  ["F2", [["F2", 0]], { ...plain, key: "F2" }],
  [
    "a key pressed while another is held",
    [
      ["t", 0],
      ["h", 20],
    ],
    { ...plain, key: "h", rolled: true, character: true },
  ],
  [
    "Enter pressed while a letter is held",
    [
      ["k", 0],
      ["Enter", 20],
    ],
    { ...plain, key: "Enter", rolled: true },
  ],
  [
    "a key after the one before was let go",
    [
      ["t", 0],
      ["+", 10],
      ["h", 20],
    ],
    { ...plain, key: "h", character: true },
  ],
  [
    "the same key again, as a repeat's next press",
    [
      ["e", 0],
      ["e", 20],
    ],
    { ...plain, key: "e", character: true },
  ],
  [
    "a key after one held so long that its release went unseen",
    [
      ["t", 0],
      ["h", KEY_HELD_AT_MOST_MS + 1],
    ],
    { ...plain, key: "h", character: true },
  ],
  [
    "a key after the window lost the keyboard",
    [
      ["t", 0],
      ["~", 10],
      ["h", 20],
    ],
    { ...plain, key: "h", character: true },
  ],
])("%s", (_, keys, reading) => {
  const reader = new KeyReader();
  let last: unknown;
  let previous = "";
  for (const [key, at, init] of keys) {
    if (key === "+") reader.release(keyEvent("keyup", previous, at));
    else if (key === "~") reader.forget();
    else last = reader.press(keyEvent("keydown", key, at, init));
    previous = key;
  }
  expect(last).toEqual(reading && expect.objectContaining(reading));
});

test("a key let go tells when it went down, once", () => {
  const reader = new KeyReader();
  reader.press(keyEvent("keydown", "a", 5));
  expect(reader.release(keyEvent("keyup", "A", 70, { shiftKey: true }))).toBe(5);
  expect(reader.release(keyEvent("keyup", "a", 80))).toBeUndefined();
});
