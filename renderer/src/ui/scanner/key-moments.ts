import { LETTER_SHORTCUT_WAIT_MS, SCAN_MIN_KEYS, SCANNER_KEY_GAP_MS } from "./scanner-timings";
import { afterWindowCaughtUp } from "./window-caught-up";

const KEPT_MOMENTS = 64;
const moments: number[] = [];

/** Called by the scanner guard for every key, before any other handler sees it. */
export function noteKeyMoment(at: number) {
  moments.push(at);
  if (moments.length > KEPT_MOMENTS) moments.shift();
}

/** A key that another followed within a scanner's gap was part of a burst. */
function wasFollowedClosely(at: number): boolean {
  return moments.some((moment) => moment > at && moment - at <= SCANNER_KEY_GAP_MS);
}

/**
 * A key that came within a scanner's gap of a scan's worth of keys before it ended a burst: the last
 * character of a scanner that sends no suffix has no key after it.
 */
function endedABurst(at: number): boolean {
  let last = at;
  let keys = 1;
  for (const moment of moments.toReversed()) {
    if (moment >= last) continue;
    if (last - moment > SCANNER_KEY_GAP_MS) break;
    last = moment;
    if (++keys >= SCAN_MIN_KEYS) return true;
  }
  return false;
}

/**
 * Runs the action of a key pressed at `at` once it is plain that a person pressed it: a letter or
 * digit of a scanned code must not print a receipt or start a sale.
 */
export function unlessPartOfAScan(at: number, action: () => void) {
  setTimeout(
    () =>
      afterWindowCaughtUp(() => {
        if (!wasFollowedClosely(at) && !endedABurst(at)) action();
      }),
    LETTER_SHORTCUT_WAIT_MS,
  );
}
