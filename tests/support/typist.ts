// A person's keys as a keyboard sends them: each held a while, and the next of a quick pair pressed
// before the last is let go.
import { Random } from "./random";

/** A key going down or up, `at` ms from the first; `key` is its X name ("a", "space", "Return"). */
export interface KeyStep {
  key: string;
  down: boolean;
  at: number;
}

/** A character, and when it goes down and comes up again (ms from the first key). */
export interface Stroke {
  char: string;
  downAt: number;
  upAt: number;
}

const NAMES: Record<string, string> = {
  " ": "space",
  "\n": "Return",
  ".": "period",
  ",": "comma",
  "-": "minus",
  "/": "slash",
  "'": "apostrophe",
};

/** Pairs of letters that a practised hand rolls, the next pressed while the last is held. */
const QUICK_PAIRS = new Set(
  "th he in er an re on at en nd ti es or te of ed is it al ar st to nt ng se ha as ou io le ve co me de hi ri ro ic ne ea ra ce li ch be ma si om ur ca el ta la ns ge ly ei sa ck ol ow tr ai".split(
    " ",
  ),
);

/** Two letters that a hand rolls, or two digits, whose keys lie side by side on a keypad. */
function isQuickPair(first: string, second: string): boolean {
  if (/\d/.test(first) && /\d/.test(second)) return first !== second;
  return QUICK_PAIRS.has(`${first}${second}`.toLowerCase());
}

/** The keys of strokes, in the order they happen; a capital is typed with Shift, let go soon after. */
export function keySteps(strokes: Stroke[]): KeyStep[] {
  const steps = strokes.flatMap(({ char, downAt, upAt }, index) => {
    const lower = char.toLowerCase();
    const key = NAMES[char] ?? lower;
    const own = [
      { key, down: true, at: downAt },
      { key, down: false, at: upAt },
    ];
    if (char === lower) return own;
    const next = strokes[index + 1]?.downAt ?? upAt;
    const shiftUp = Math.min(downAt + 15, next - 1, upAt);
    return [{ key: "shift", down: true, at: downAt - 1 }, ...own, { key: "shift", down: false, at: shiftUp }];
  });
  return steps.sort((one, other) => one.at - other.at);
}

/** Strokes pressed at the given moments, each held `hold` ms: a replay of moments that were measured. */
export function strokesAt(text: string, moments: number[], hold = 80): Stroke[] {
  return [...text].map((char, index) => ({ char, downAt: moments[index], upAt: moments[index] + hold }));
}

/**
 * A typist at `wordsPerMinute` (five characters a word): quick pairs 10-40 ms apart, the rest of the
 * gaps longer so that the pace comes out right, every key held 60-110 ms. The same seed types alike.
 * An Enter at the end comes well after the last key.
 */
export function typist(text: string, wordsPerMinute: number, seed: number): Stroke[] {
  const random = new Random(seed);
  const average = 12_000 / wordsPerMinute;
  const chars = [...text];
  const quick = chars.map((char, index) => index > 0 && isQuickPair(chars[index - 1], char));
  const quickCount = quick.filter(Boolean).length;
  const slowAverage =
    (average * (chars.length - 1) - 25 * quickCount) / Math.max(chars.length - 1 - quickCount, 1);
  let at = 0;
  /** When each key was let go last: a key still held can't be pressed again. */
  const letGo = new Map<string, number>();
  return chars.map((char, index) => {
    if (index > 0) {
      const slow = Math.max(45, slowAverage * (0.6 + 0.8 * random.fraction()));
      at += char === "\n" ? Math.max(slow, 300) : quick[index] ? random.between(10, 40) : Math.round(slow);
    }
    const key = char.toLowerCase();
    at = Math.max(at, (letGo.get(key) ?? Number.NEGATIVE_INFINITY) + 15);
    const stroke = { char, downAt: at, upAt: at + random.between(60, 110) };
    letGo.set(key, stroke.upAt);
    return stroke;
  });
}
