import { useLayoutEffect } from "react";
import { FieldBurst } from "./field-burst";
import type { KeyBurst } from "./key-burst";
import { KeyReader, type ReadKey } from "./key-reading";
import { judgeKeysBy, keysJudgedAgain, type Verdict } from "./key-verdicts";
import { QuietWait } from "./quiet-wait";
import { type GuardedField, isGuardInserting, keyTarget } from "./scan-fields";
import { areScansPending, isScanTakenHere } from "./scan-takers";
import {
  NEXT_KEY_MS,
  SCAN_PIECE_REACH_MS,
  SCANS_JUDGED_KEPT,
  UNENDED_BURST_WAIT_MS,
} from "./scanner-timings";

/**
 * Watches every key of the page for a scanner's burst: four or more characters pressed within a few
 * milliseconds of one another, each let go before the next, ended by Enter, Tab or a pause. A burst
 * goes where a scan belongs (see `takeScan`) and nowhere else: no field keeps its characters and its
 * suffix acts on nothing. A search box that takes codes, where nothing else takes them, gets the code
 * as its text; a product's barcode field gets it as the barcode.
 *
 * A person's keys reach the field through the browser itself, and are never taken back. A key rolled
 * over the one before is a person's at once; any other key of a field that holds its keys gets to it
 * once the scanner's gap has passed on the keys' own clock; a list or a date takes them at once and is
 * put back when they turn out to be a scan. A password and a sign-in take any burst as typed. Returns
 * the function that stops watching.
 *
 * Keys at a scanner's pace, each let go at once, are no person's: a few of them that a stall cut off
 * before or after a scan are pieces of it, and reach no field either.
 *
 * The stages: `KeyReader` says what a key is, `KeyBurst` whether keys make a scan, `FieldBurst` where
 * their characters go, and `QuietWait` when a burst is over; this guard puts them in order, and is the
 * one that the letter shortcuts ask whether a key was a scan's (`unlessPartOfAScan`).
 */
export function watchForScans(): () => void {
  const guard = new ScannerGuard();
  const stopJudging = judgeKeysBy(guard.verdictOn);
  const listeners = [
    ["keydown", guard.onKey, true],
    ["keyup", guard.onKeyUp, true],
    ["beforeinput", guard.onBeforeInput, true],
    ["pointerdown", guard.onPointer, true],
    ["blur", guard.onBlur, false],
  ] as const;
  for (const [name, listener, capture] of listeners) {
    window.addEventListener(name, listener as EventListener, capture);
  }
  return () => {
    stopJudging();
    guard.endBurst();
    for (const [name, listener, capture] of listeners) {
      window.removeEventListener(name, listener as EventListener, capture);
    }
  };
}

/** Watches the whole page for scans while the component that calls it is shown. */
export function useScannerGuard() {
  useLayoutEffect(watchForScans, []);
}

class ScannerGuard {
  private readonly reader = new KeyReader();
  private readonly quiet = new QuietWait();
  /** The burst that the next key may go on with. */
  private burst: FieldBurst | undefined;
  /** The burst of the key whose character the browser is about to type. */
  private burstAboutToType: FieldBurst | undefined;
  /** The latest scans and the pieces of them, newest last: the keys that were a scan's. */
  private readonly scans: KeyBurst[] = [];
  /** The last scan, when a pause ended it rather than its suffix: a stall may have cut its last keys off. */
  private unendedScan: KeyBurst | undefined;

  readonly onKey = (event: KeyboardEvent) => {
    this.onKeyDown(event);
    keysJudgedAgain();
  };

  /**
   * Whose the key pressed at `at` was: a scan's when a scan or a piece of one holds it; open while a
   * key to come may still make it a scan's; else a person's.
   */
  readonly verdictOn = (at: number, now: number): Verdict => {
    if (this.scans.some((scan) => scan.spans(at))) return "scan";
    const open = [this.burst, this.burst?.cut].find((burst) => burst?.keys.spans(at))?.keys;
    return open?.mayStillBeAScansAt(now) ? { until: open.decidedAt } : "person";
  };

  private onKeyDown(event: KeyboardEvent) {
    this.burstAboutToType = undefined;
    const key = this.reader.press(event);
    if (!key) return;
    const target = keyTarget(event.target);
    if (target === "as typed") return this.endBurst();
    const { burst } = this;
    if (key.separator && burst?.keys.carriesOn(key.at) === true) {
      burst.keys.press("\u001d", key.at);
      event.preventDefault();
      event.stopImmediatePropagation();
      return;
    }
    if (key.suffix && burst?.keys.endsWith(key.at)) return this.scanned(burst, event);
    if (key.suffix && burst && this.isPiecesSuffix(burst, key.at)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      return;
    }
    if (!key.character) return this.endBurst();
    this.onCharacter(event, key, target === "other" ? undefined : target);
  }

  private onCharacter(event: KeyboardEvent, key: ReadKey, field: GuardedField | undefined) {
    const { at, rolled } = key;
    // A burst goes on where the page moved the focus meanwhile, as when a dialog opens.
    const resumed = !rolled && this.burst?.keys.isScan && this.burst.keys.resumesAt(at);
    const carriesOn = this.burst?.keys.carriesOn(at) && !this.burst.droppedAsPiece;
    if (!carriesOn && !resumed) {
      const previous = this.burst;
      if (previous && mayBeCutScan(previous, at, rolled)) this.quiet.stop();
      else this.endBurst();
      this.burst = new FieldBurst(field, previous);
    }
    const current = this.burst as FieldBurst;
    current.keys.press(event.key, at, rolled);
    if (current.keys.isScan) this.judged(current.keys);
    // A rolled key is a person's: what waited goes into the field now, and this key as the browser types it.
    if (current.keys.rolled) {
      this.quiet.stop();
      current.giveAllHeld();
      return;
    }
    current.claim();
    this.burstAboutToType = current;
    // A list or a date keeps none of a scan's later keys.
    if (field && !field.holds && current.keys.isScan) event.preventDefault();
    this.wait(current, performance.now());
  }

  /** Keeps the character of a key from a field that holds its keys, until it is known who typed it. */
  readonly onBeforeInput = (event: InputEvent) => {
    const current = this.burstAboutToType;
    this.burstAboutToType = undefined;
    if (!current || current !== this.burst || isGuardInserting()) return;
    if (event.inputType !== "insertText" || event.data === null) return;
    const target = keyTarget(event.target);
    if (typeof target === "string" || !target.holds) return;
    event.preventDefault();
    current.hold(target, event.data);
  };

  /** How long a key was held tells whether a person's hand pressed it. */
  readonly onKeyUp = (event: KeyboardEvent) => {
    const pressedAt = this.reader.release(event);
    if (pressedAt === undefined || !this.burst) return;
    this.burst.release(pressedAt, event.timeStamp - pressedAt);
    keysJudgedAgain();
  };

  /** A press of the pointer is no scanner's: what is held goes into its field before the press acts. */
  readonly onPointer = () => this.endBurst();

  readonly onBlur = () => this.reader.forget();

  /** The keys before a pause, a suffix or a person's key. */
  readonly endBurst = () => {
    this.quiet.stop();
    const ended = this.burst;
    if (!ended) return;
    if (ended.keys.isScan) return this.scanned(ended);
    ended.giveAllHeld();
    this.burst = undefined;
  };

  private scanned(ended: FieldBurst, suffix?: KeyboardEvent) {
    this.quiet.stop();
    this.burst = undefined;
    this.judged(ended.keys);
    this.unendedScan = suffix ? undefined : ended.keys;
    ended.takeAsScan(suffix);
  }

  /** Notes keys as a scan's, for the shortcuts that ask whose a key was. */
  private judged(keys: KeyBurst) {
    if (this.scans.includes(keys)) return;
    this.scans.push(keys);
    if (this.scans.length > SCANS_JUDGED_KEPT) this.scans.shift();
  }

  /** A suffix at `at` after a scan's piece, or that ends one, is the scan's own, and acts on nothing. */
  private isPiecesSuffix(burst: FieldBurst, at: number): boolean {
    return burst.droppedAsPiece ? burst.keys.resumesAt(at) : this.endsAsPiece(burst);
  }

  /**
   * Whether `current`'s keys are the last piece of a scan that a pause ended, which a stall cut off
   * after the scan had gone where scans go: they are dropped, and so is a suffix that comes within a
   * stall's reach of them. A scan that its suffix ended has no piece after it.
   */
  private endsAsPiece(current: FieldBurst): boolean {
    const scan = this.unendedScan;
    if (current.droppedAsPiece) return true;
    if (!scan || current.keys === scan || !current.keys.isPieceBeside(scan)) return false;
    this.quiet.stop();
    current.dropAsPiece();
    this.judged(current.keys);
    return true;
  }

  /**
   * A scan ends once no key comes for a while after its gap; a person's held keys go into their field
   * once the scanner's gap has passed, and the browser has had its moment to hand over the next key.
   */
  private wait(current: FieldBurst, now: number) {
    const remaining = current.keys.remainingAfter(now);
    if (current.keys.isScan) this.quiet.after(remaining + UNENDED_BURST_WAIT_MS, this.endBurst);
    else this.quiet.after(Math.max(remaining, NEXT_KEY_MS) + pendingWait(), this.giveHeldInTime);
  }

  /**
   * Gives the held keys once no key of their burst came in time. When the page moved the focus away
   * from their field, or from that of the keys a stall cut off before them, it was busy, and a scan's
   * next keys may still be on their way: they wait for them a while longer, since keys given to a field
   * that the focus has left would act on it, as a search typed over a popup closes the popup.
   */
  private readonly giveHeldInTime = () => {
    const current = this.burst;
    if (!current || this.endsAsPiece(current)) return;
    // Keys at a scanner's pace wait a while for a scan whose piece they may be.
    const now = performance.now();
    if (current.keys.mayBePieceBefore(now) && current.held && !current.waitedForScan) {
      current.waitedForScan = true;
      this.quiet.after(Math.min(current.keys.decidedAt - now, SCAN_PIECE_REACH_MS), this.giveHeldInTime);
      return;
    }
    if (!current.isHeldAwayFromFocusWithCut() || current.waitedAfterFocusLeft) return current.giveAllHeld();
    current.waitedAfterFocusLeft = true;
    this.quiet.after(UNENDED_BURST_WAIT_MS, this.giveHeldInTime);
  };
}

/**
 * A held key waits for the scanner's gap after it was pressed, and for the browser to hand the page
 * the next key, which it does only once the page has handled this one. Where scans are taken (the
 * sale screen) and earlier scans are still being dealt with, a key waits until its burst is decided,
 * since a change given there and taken back would act twice.
 */
function pendingWait(): number {
  return isScanTakenHere() && areScansPending() ? UNENDED_BURST_WAIT_MS : 0;
}

/**
 * Whether the keys of `ended`, cut off by a pause before a key at `at`, may be a scan's first ones:
 * they are still held, and came at a scanner's pace within a piece's reach; or no hand typed them and
 * the pause was a stall's, while the page moved the focus from their field or deals with earlier
 * scans. They wait for the next burst, and go into their field only when it is no scan; given early
 * and taken back, they would act twice.
 */
function mayBeCutScan(ended: FieldBurst, at: number, rolled: boolean): boolean {
  const { keys } = ended;
  if (rolled || keys.isScan || ended.given || ended.droppedAsPiece) return false;
  if (keys.mayBePieceBefore(at)) return true;
  const busy = ended.isHeldAwayFromFocus() || areScansPending();
  return busy && !keys.byHandBefore(at) && keys.resumesAt(at);
}
