/**
 * Every wait and count by which the page tells a scanner's keys from a person's, and why each has its
 * value. Moments are the keys' own (`KeyboardEvent.timeStamp`), so a page that handles keys late still
 * judges them as they were pressed.
 *
 * | name                       | value  | decides                                                      |
 * | -------------------------- | ------ | ------------------------------------------------------------ |
 * | `SCANNER_KEY_GAP_MS`       | 30     | whether the next key is of the same burst                    |
 * | `SCANNER_KEY_HOLD_MS`      | 30     | whether a key was held as a hand holds one                   |
 * | `SCANNER_RESUME_MS`        | 15     | whether a long hold was a scanner's stall                    |
 * | `SCAN_MIN_KEYS`            | 4      | whether a burst is a scan                                    |
 * | `UNENDED_BURST_WAIT_MS`    | 200    | when a scan without a suffix is over                         |
 * | `STALLED_SCAN_REACH_MS`    | 230    | how late a stalled scan's next key or suffix may come        |
 * | `SCAN_PIECE_REACH_MS`      | 400    | how far from a scan a few keys at its pace are still its own |
 * | `SCAN_PIECE_HOLD_MS`       | 8      | whether a key was let go as quickly as a scanner lets it go  |
 * | `NEXT_KEY_MS`              | 10     | how long a person's key waits for the browser's next one     |
 * | `LATE_TIMER_MS`            | 10     | how late a timer may fire before the page counts as busy     |
 * | `WINDOW_ANSWER_AT_MOST_MS` | 1000   | how long the page waits for the window to hand over its keys |
 * | `KEY_HELD_AT_MOST_MS`      | 1000   | when a key seen going down counts as let go unseen           |
 * | `SCANS_JUDGED_KEPT`        | 16     | how many recent scans a key's shortcut is judged against     |
 */

/**
 * The longest pause between two keys of a scanner's burst. Scanners send a key every 1-10 ms, wireless
 * ones up to about 20 ms; a person's quickest pairs come as quickly, but with the keys rolled. It is
 * also how long a person's key waits before its field gets it, since a scanner's next key may follow.
 */
export const SCANNER_KEY_GAP_MS = 30;

/** The longest that a scanner holds a key. A person holds one for 50-150 ms. */
export const SCANNER_KEY_HOLD_MS = 30;

/**
 * How soon a scanner that stalled while it held a key presses the next once it lets that key go: at its
 * own pace, well within its gap. A person's next key comes later, or rolled.
 */
export const SCANNER_RESUME_MS = SCANNER_KEY_GAP_MS / 2;

/**
 * The fewest characters of a scan: the shortest codes in use (in-house and produce codes) have four. A
 * keypad's 00 and 000 keys send their zeros as quickly as a scanner, and stay short of it. This is how a
 * scanner's keys are told from a person's, not what a code looks like (`CODE_LIKE_MIN_CHARACTERS`).
 */
export const SCAN_MIN_KEYS = 4;

/**
 * How long after its last key a burst without a suffix counts as over. Enter or Tab within it is the
 * scan's own suffix, sent a moment late, and a page that is busy for a moment may still have keys of
 * the burst to handle. A fifth of a second is still quicker than a cashier reaches for the next item.
 */
export const UNENDED_BURST_WAIT_MS = 200;

/**
 * How long after a burst's last key a key or a suffix may still be its own, when a stall (a busy
 * machine, or a wireless scanner's packets) cut it: no scanner reads the next code as quickly.
 */
export const STALLED_SCAN_REACH_MS = SCANNER_KEY_GAP_MS + UNENDED_BURST_WAIT_MS;

/**
 * How far before or after a scan a few keys at a scanner's pace (each let go at once, before the next)
 * are still pieces of it, however a stall cut them off: no person's hand lets keys go so quickly. A
 * stall of a busy machine or a wireless scanner lasts up to about 300 ms. Such keys that no scan comes
 * beside, as a keypad's 00 or 000 key sends, reach their field once this has passed; a person's own
 * keys, held as a hand holds them, never wait for it.
 */
export const SCAN_PIECE_REACH_MS = 400;

/**
 * The longest that a key of a scan's piece is held: a scanner lets each key go within a few ms. A
 * person's quickest taps hold theirs for 30 ms and more, and a program that types a key every 60 ms
 * holds its own for about 15 ms: their keys never wait for a scan beside them.
 */
export const SCAN_PIECE_HOLD_MS = 8;

/** How soon the browser hands the page its next key, once the page has handled one. */
export const NEXT_KEY_MS = 10;

/** How late a timer may fire before the page counts as having been busy meanwhile. */
export const LATE_TIMER_MS = 10;

/**
 * A window that does not answer in this long is taken as caught up with the keys it held, so that no
 * key waits for ever. A window held up longer than this has stalled far past any scan's reach.
 */
export const WINDOW_ANSWER_AT_MOST_MS = 1000;

/**
 * A key held longer than this has been let go without the page hearing of it (the window lost the
 * keyboard meanwhile), or is repeating, which is a person's anyway.
 */
export const KEY_HELD_AT_MOST_MS = 1000;

/**
 * How many of the latest scans a letter's shortcut is judged against: a shortcut waits at most a scan
 * piece's reach, in which no scanner reads this many codes.
 */
export const SCANS_JUDGED_KEPT = 16;
