import { afterWindowCaughtUp } from "./window-caught-up";

/** Whose a key was, as the guard judges it by now: a scan's, a person's, or open until `until`. */
export type Verdict = "scan" | "person" | { until: number };

/** The guard's answer on a key pressed at `at`, on the keys' own clock, as the keys stand `now`. */
export type KeyJudge = (at: number, now: number) => Verdict;

let judge: KeyJudge | undefined;
const rechecks = new Set<() => void>();

/** Makes the scanner guard the one that judges every key; returns the function that stops it. */
export function judgeKeysBy(guard: KeyJudge): () => void {
  judge = guard;
  return () => {
    if (judge === guard) judge = undefined;
  };
}

/** The guard has handled a key: what it says of keys pressed before may have changed. */
export function keysJudgedAgain() {
  for (const recheck of [...rechecks]) recheck();
}

/**
 * Runs the action of a key pressed at `at` once the guard has judged it a person's: a letter or a
 * digit of a scanned code, wherever a stall cut the code, must not print a receipt or start a sale.
 * A person's key, held as a hand holds one, acts once it is let go; without a guard, at once.
 */
export function unlessPartOfAScan(at: number, action: () => void) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopCatchingUp = () => {};
  const done = () => {
    rechecks.delete(recheck);
    clearTimeout(timer);
    stopCatchingUp();
  };
  const decide = (verdict: Verdict) => {
    if (typeof verdict === "object") return false;
    done();
    if (verdict === "person") action();
    return true;
  };
  function recheck() {
    const verdict = judge?.(at, performance.now()) ?? "person";
    if (decide(verdict) || typeof verdict !== "object") return;
    clearTimeout(timer);
    // Once no key can change the verdict, the window may still hold keys pressed before then.
    timer = setTimeout(
      () => {
        stopCatchingUp();
        stopCatchingUp = afterWindowCaughtUp(recheck);
      },
      Math.max(verdict.until - performance.now(), 0) + 1,
    );
  }
  rechecks.add(recheck);
  recheck();
}
