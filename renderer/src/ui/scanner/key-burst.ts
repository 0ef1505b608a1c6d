/** The longest pause between two keys of a scanner's burst. A person's quickest keys come slower. */
export const SCANNER_KEY_GAP_MS = 30;

/** The fewest characters of a scan. A person may roll two keys as quickly, hardly ever three. */
export const SCAN_MIN_KEYS = 3;

/**
 * How long after its last key a burst without a suffix counts as over. Enter or Tab within it is the
 * scan's own suffix, sent a moment late, and a page that is busy for a moment may still have keys of
 * the burst to handle.
 */
export const UNENDED_BURST_WAIT_MS = 200;

/**
 * The keys of one burst, judged by when they were pressed: each within a scanner's gap of the one
 * before. The moments are the keys' own, so a page that handles them late judges them as they were
 * pressed. Whether the burst is a scan depends on its timing alone, never on what it spells.
 */
export class KeyBurst {
  /** The characters so far, without the control characters that a scanner sends inside a code. */
  text = "";
  private count = 0;
  private lastAt = Number.NEGATIVE_INFINITY;
  private firstAt = Number.NEGATIVE_INFINITY;

  /** Whether a key pressed at `at` belongs to this burst. */
  carriesOn(at: number): boolean {
    // Keys from two sources (a keyboard and a program that types) may be stamped by different clocks.
    return this.count > 0 && Math.abs(at - this.lastAt) <= SCANNER_KEY_GAP_MS;
  }

  /**
   * Whether a key pressed at `at` goes on with a scan that a stalled machine cut: no person types
   * within a fifth of a second of a scanner's burst, and no scanner reads the next code as quickly.
   */
  resumesAt(at: number): boolean {
    return this.count > 0 && Math.abs(at - this.lastAt) <= SCANNER_KEY_GAP_MS + UNENDED_BURST_WAIT_MS;
  }

  /** Whether this burst began soon enough after `earlier` to be the rest of the same scan. */
  follows(earlier: KeyBurst): boolean {
    return earlier.resumesAt(this.firstAt);
  }

  /** Adds a character pressed at `at`; a control character (a group separator) only keeps it going. */
  press(key: string, at: number) {
    if (!isControlCharacter(key)) {
      this.text += key;
      this.count += 1;
    }
    if (this.firstAt === Number.NEGATIVE_INFINITY) this.firstAt = at;
    this.lastAt = at;
  }

  /** Enough characters came quickly enough: a scanner typed them, and no person. */
  get isScan(): boolean {
    return this.count >= SCAN_MIN_KEYS;
  }

  /** Enter or Tab at `at` ends this burst as a scan. */
  endsWith(at: number): boolean {
    return this.isScan && Math.abs(at - this.lastAt) <= SCANNER_KEY_GAP_MS + UNENDED_BURST_WAIT_MS;
  }

  /** How long after `now` a burst is over unless another key comes, both on the keys' own clock. */
  remainingAfter(now: number): number {
    return Math.min(Math.max(this.lastAt + SCANNER_KEY_GAP_MS - now, 0), SCANNER_KEY_GAP_MS);
  }
}

export function isControlCharacter(key: string): boolean {
  return key.length === 1 && (key.charCodeAt(0) < 0x20 || key.charCodeAt(0) === 0x7f);
}
