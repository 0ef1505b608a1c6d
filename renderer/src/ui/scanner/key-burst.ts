import { isControlCharacter } from "./key-reading";
import {
  SCAN_MIN_KEYS,
  SCAN_PIECE_HOLD_MS,
  SCAN_PIECE_REACH_MS,
  SCANNER_KEY_GAP_MS,
  SCANNER_KEY_HOLD_MS,
  SCANNER_RESUME_MS,
  STALLED_SCAN_REACH_MS,
} from "./scanner-timings";

/**
 * The keys of one burst, judged by when they were pressed: each within a scanner's gap of the one
 * before. The moments are the keys' own, so a page that handles them late judges them as they were
 * pressed. Whether the burst is a scan depends on how it was typed alone, never on what it spells.
 *
 * A scanner lets each key go at once, before it presses the next. A person holds a key a while, and
 * their quick keys roll: the next goes down while the last is still held. A burst with a rolled key is
 * a person's, however quick.
 */
export class KeyBurst {
  /** The characters so far, without the control characters that a scanner sends inside a code. */
  text = "";
  /** A key of it went down while another was held: a person's, however quick. */
  rolled = false;
  /** When the last of its keys that was held as long as a person holds one was let go. */
  private releasedLongAt = Number.NEGATIVE_INFINITY;
  /** How many of its keys were let go as quickly as a scanner lets them go (`SCAN_PIECE_HOLD_MS`). */
  private releasedQuickly = 0;
  private count = 0;
  private lastAt = Number.NEGATIVE_INFINITY;
  private firstAt = Number.NEGATIVE_INFINITY;

  /** Whether a key pressed at `at` belongs to this burst. */
  carriesOn(at: number): boolean {
    // Keys from two sources (a keyboard and a program that types) may be stamped by different clocks.
    return this.count > 0 && Math.abs(at - this.lastAt) <= SCANNER_KEY_GAP_MS;
  }

  /**
   * Whether a key pressed at `at` goes on with a scan that a stall cut (a busy machine, or a wireless
   * scanner's packets): no scanner reads the next code as quickly.
   */
  resumesAt(at: number): boolean {
    return this.count > 0 && Math.abs(at - this.lastAt) <= STALLED_SCAN_REACH_MS;
  }

  /** Whether this burst began soon enough after `earlier` to be the rest of the same scan. */
  follows(earlier: KeyBurst): boolean {
    return earlier.resumesAt(this.firstAt);
  }

  /**
   * Whether `earlier`, which a pause cut off just before this burst, may be the scan's first keys: no
   * hand typed them and they came within a stall's reach, or they are a piece of it at its pace.
   */
  mayJoin(earlier: KeyBurst): boolean {
    return (this.follows(earlier) && !earlier.byHandBefore(this.firstAt)) || earlier.isPieceBeside(this);
  }

  /** Whether the key pressed at `at` is one of this burst's. */
  spans(at: number): boolean {
    return this.count > 0 && at >= this.firstAt && at <= this.lastAt;
  }

  /**
   * Each key let go at once, before the next went down: a scanner's, or a program's, however few. A
   * person's hand holds a key longer, so a key still down or held long is a hand's.
   */
  get atScannerPace(): boolean {
    const allLetGo = this.releasedQuickly >= this.count;
    return this.count > 0 && !this.rolled && allLetGo && this.releasedLongAt === Number.NEGATIVE_INFINITY;
  }

  /**
   * Too few keys for a scan, at a scanner's pace, and close enough before or after `scan` to be a piece
   * of it that a stall cut off: they are no person's, whatever the pause.
   */
  isPieceBeside(scan: KeyBurst): boolean {
    const apart = Math.min(Math.abs(this.firstAt - scan.lastAt), Math.abs(scan.firstAt - this.lastAt));
    return !this.isScan && this.atScannerPace && apart <= SCAN_PIECE_REACH_MS;
  }

  /** Whether a scan that begins at `at` would take these keys as its piece. */
  mayBePieceBefore(at: number): boolean {
    return !this.isScan && this.atScannerPace && Math.abs(at - this.lastAt) <= SCAN_PIECE_REACH_MS;
  }

  /**
   * Whether a key to come after `now` may still make these keys a scan's, as its first keys or a piece:
   * until then, no one can say that a person typed them.
   */
  mayStillBeAScansAt(now: number): boolean {
    if (this.isScan || this.rolled || (this.count < 2 && this.releasedLongAt > Number.NEGATIVE_INFINITY))
      return false;
    return now - this.lastAt <= this.reach;
  }

  /** When, on the keys' clock, a key can no longer make these keys a scan's. */
  get decidedAt(): number {
    return this.lastAt + this.reach;
  }

  private get reach(): number {
    return this.atScannerPace ? SCAN_PIECE_REACH_MS : STALLED_SCAN_REACH_MS;
  }

  /**
   * Adds a character pressed at `at`, `rolled` when another key was still held; a control character
   * (a group separator) only keeps the burst going.
   */
  press(key: string, at: number, rolled = false) {
    if (!isControlCharacter(key)) {
      this.text += key;
      this.count += 1;
    }
    this.rolled ||= rolled;
    if (this.firstAt === Number.NEGATIVE_INFINITY) this.firstAt = at;
    this.lastAt = at;
  }

  /** Takes `earlier`, the first keys of the same scan that a stall cut off, in front of this burst's own. */
  joinAfter(earlier: KeyBurst) {
    this.text = earlier.text + this.text;
    this.count += earlier.count;
    this.releasedQuickly += earlier.releasedQuickly;
    this.firstAt = earlier.firstAt;
  }

  /**
   * Notes a key let go after `heldFor` ms, which went down at `pressedAt`; true when it was this burst's.
   * A key held long is a hand's, so these keys are no scan's first ones that a stall cut off. It does
   * not undo a scan: a busy machine may be late to tell that a scanner's key came up.
   */
  release(pressedAt: number, heldFor: number): boolean {
    const ours = pressedAt >= this.firstAt && pressedAt <= this.lastAt;
    if (ours && heldFor > SCANNER_KEY_HOLD_MS) {
      this.releasedLongAt = Math.max(this.releasedLongAt, pressedAt + heldFor);
    } else if (ours && heldFor <= SCAN_PIECE_HOLD_MS) this.releasedQuickly += 1;
    return ours;
  }

  /**
   * A person typed these keys, as far as a key pressed at `nextAt` can tell: one was rolled, or one was
   * held long. A scanner that stalls (a wireless one, or a machine too busy to pass its keys on) may let
   * a key go late, and then presses the next at once: keys that came at a scanner's pace before that are
   * still a scanner's. A lone key held long stays a hand's, however soon a scan follows it.
   */
  byHandBefore(nextAt: number): boolean {
    if (this.rolled) return true;
    if (this.releasedLongAt === Number.NEGATIVE_INFINITY) return false;
    return this.count < 2 || Math.abs(nextAt - this.releasedLongAt) > SCANNER_RESUME_MS;
  }

  /** Enough characters came quickly enough, none rolled: a scanner typed them, and no person. */
  get isScan(): boolean {
    return this.count >= SCAN_MIN_KEYS && !this.rolled;
  }

  /** Enter or Tab at `at` ends this burst as a scan. */
  endsWith(at: number): boolean {
    return this.isScan && Math.abs(at - this.lastAt) <= STALLED_SCAN_REACH_MS;
  }

  /** How long after `now` a burst is over unless another key comes, both on the keys' own clock. */
  remainingAfter(now: number): number {
    return Math.min(Math.max(this.lastAt + SCANNER_KEY_GAP_MS - now, 0), SCANNER_KEY_GAP_MS);
  }
}
